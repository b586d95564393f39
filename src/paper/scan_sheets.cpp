#include "paper/scan_sheets.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "core/text.h"
#include "input/import_csv.h"
#include "paper/page_images.h"

namespace veltrane::paper {

namespace {

// readDecisions takes file, page and question by position (0, 1, 3) and the answer as the last
// column, so the image column that reviewCsv may put before answer moves none of them.
const char* const kReviewHeader[] = {"file", "page", "id", "question", "reason", "darkness", "answer"};

std::string evidence(const FieldReading& f) {
  std::string out;
  for (const auto& b : f.bubbles) {
    char number[16];
    std::snprintf(number, sizeof number, "%.2f", b.darkness);
    out += (out.empty() ? "" : " ") + b.value + "=" + number;
  }
  return out;
}

// The place text used in notes, messages and refusals, for example "scan.pdf, page 3".
std::string where(const std::string& file, int page) { return file + ", page " + std::to_string(page); }

// The ID a sheet's columns give, or the reason it cannot be read.
std::pair<std::string, std::string> readId(const std::vector<FieldReading>& columns) {
  std::string id;
  // The first column with several marks or an uncertain mark stops the reading. A blank column
  // adds a space so the blanks keep their places. The trailing blanks are then trimmed, so a short
  // ID in a wide grid is accepted: "1","2",blank,blank gives "12". A blank before a digit stays
  // inside and refuses the ID: blank,"1" gives " 1".
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const FieldReading& c = columns[i];
    const std::string column = "column " + std::to_string(i + 1);
    if (c.mark == Mark::Several) return {"", "ID unreadable: several marks in " + column};
    if (c.mark == Mark::Uncertain) return {"", "ID unreadable: " + column + ": " + c.reason};
    id += c.mark == Mark::One ? c.value : " ";
  }
  id = trimRight(id);
  if (id.empty()) return {"", "no ID marked"};
  if (id.find(' ') != std::string::npos) return {"", "ID unreadable: a column inside the ID is blank"};
  return {id, ""};
}

// Either key ID marks a key sheet. Key sheets are kept out of the duplicate-ID check and are not
// scored as students.
bool isKey(const std::string& id) { return id == kKeyId || id == kKeyIdJudged; }

}  // namespace

// A page with no sheet and a sheet page number of 0 is noted and skipped. A page that has a sheet
// page number but was not aligned (`sheet` false) goes on and is kept as unread further down.
void SheetCollector::addPage(const std::string& file, int page, const PageReading& r) {
  if (!r.sheet && r.info.page == 0) {
    notes_.push_back(where(file, page) + ": skipped, no sheet: " + r.problem);
    return;
  }
  // The first sheet fixes the design. Later sheets are compared by layoutName only.
  if (!design_) design_ = r.info.design;
  if (layoutName(*design_) != layoutName(r.info.design))
    throw PaperError(where(file, page) + ": a sheet of another layout (" + layoutName(r.info.design) +
                     ") than the first sheet read (" + layoutName(*design_) + ")");
  // With expectedPage_ at 1 no sheet is open, so any other page number means the earlier pages
  // were never read. Otherwise the open sheet is the one short of a page, and it is named at its
  // own first page. Example: a two-page sheet leaves expectedPage_ at 2 after its page 1, and a
  // following page 1 throws "the sheet lacks its page 2".
  if (r.info.page != expectedPage_) {
    if (expectedPage_ == 1)
      throw PaperError(where(file, page) + ": page " + std::to_string(r.info.page) + " of a sheet whose page " +
                       std::to_string(r.info.page - 1) + " was not read before it");
    const SheetRead& open = sheets_.back();
    throw PaperError(where(open.file, open.page) + ": the sheet lacks its page " + std::to_string(expectedPage_));
  }
  // Page 1 opens a new record. Later pages go into sheets_.back(), which the order check above
  // proves is the same sheet.
  if (r.info.page == 1) sheets_.push_back(SheetRead{file, page, {}, {}, {}, {}, {}, {}, {}});
  SheetRead& sheet = sheets_.back();
  // Sorts by name prefix: 'q' goes to questions, "id" to ID columns, exactly "version" to the
  // version, and 'n' to number digits. Any other name is dropped. Fields are appended in the order
  // they arrive, and planScan takes that order as the question order.
  auto keep = [&sheet](FieldReading f) {
    if (f.field.rfind('q', 0) == 0) sheet.questions.push_back(std::move(f));
    else if (f.field.rfind("id", 0) == 0) sheet.idColumns.push_back(std::move(f));
    else if (f.field == "version") sheet.versionField = std::move(f);
    else if (f.field.rfind('n', 0) == 0) sheet.numberFields.push_back(std::move(f));
  };
  if (!r.sheet) {
    // Its fields stand in, unread, so that the sheet's other pages keep
    // their places; the teacher types them or leaves the sheet out.
    sheet.unread.push_back({r.info.page, page, r.problem});
    const SheetLayout layout = buildLayout(r.info.design);
    std::string last;
    for (const Bubble& b : layout.pages[static_cast<std::size_t>(r.info.page - 1)].bubbles)
      if (b.field != last) {
        last = b.field;
        keep(FieldReading{b.field, Mark::Uncertain, {}, kUnreadReason, {}});
      }
  }
  // Every bubble's evidence is kept (about 16 KB a page, no image): the
  // marks are judged again at the end against the batch (MarkJudge).
  for (const FieldReading& f : r.fields) {
    keep(f);
  }
  // After the last page the expectation goes back to 1, which closes the sheet. With pageCount 3
  // it runs 1, 2, 3, 1.
  expectedPage_ = r.info.page == r.info.pageCount ? 1 : r.info.page + 1;
}

// Any sheet still open here lacks pages and is reported at its first page.
void SheetCollector::finish() {
  if (expectedPage_ != 1) {
    const SheetRead& open = sheets_.back();
    throw PaperError(where(open.file, open.page) + ": the sheet lacks its page " + std::to_string(expectedPage_));
  }
}

// "OUT" is tested before the page range, so any page can leave its sheet out. planScan takes the
// empty map to mean exactly that.
std::optional<std::map<std::string, std::string>> parseTypedPage(const SheetDesign& design, int sheetPage,
                                                                 const std::string& typed, std::string& problem) {
  std::map<std::string, std::string> values;
  if (toUpper(trimSpace(typed)) == "OUT") return values;
  const SheetLayout layout = buildLayout(design);
  if (sheetPage < 1 || sheetPage > static_cast<int>(layout.pages.size())) {
    problem = "the sheet has no page " + std::to_string(sheetPage);
    return std::nullopt;
  }
  // Collects the page's distinct field names in layout order. The version and the ID columns are
  // picked out, and any other field is counted as a question.
  std::vector<std::string> ids, questions;
  bool version = false;
  std::string last;
  for (const Bubble& b : layout.pages[static_cast<std::size_t>(sheetPage - 1)].bubbles) {
    if (b.field == last) continue;
    last = b.field;
    if (b.field == "version") version = true;
    else if (b.field.rfind("id", 0) == 0) ids.push_back(b.field);
    else questions.push_back(b.field);
  }
  // Space, comma, tab and semicolon all separate tokens. The appended space flushes the last
  // token: "1234 b ABC-, DZ" gives "1234", "b", "ABC-" and "DZ".
  std::vector<std::string> tokens;
  std::string token;
  for (const char c : typed + " ") {
    if (c == ' ' || c == ',' || c == '\t' || c == ';') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  std::size_t at = 0;
  // The ID must be digits only and no longer than the grid. A shorter ID fills the columns from
  // the left and the rest are blank: with 5 columns, "123" sets id1..id3 to 1, 2, 3 and id4 and
  // id5 to " ".
  if (!ids.empty()) {
    const std::string id = at < tokens.size() ? tokens[at++] : "";
    if (id.empty() || id.size() > ids.size() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      problem = "expected the ID first (up to " + std::to_string(ids.size()) + " digits), found \"" + id + "\"";
      return std::nullopt;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) values[ids[i]] = i < id.size() ? std::string(1, id[i]) : " ";
  }
  // Exactly one character, upper-cased, that appears in design.versions.
  if (version) {
    const std::string v = at < tokens.size() ? toUpper(tokens[at++]) : "";
    if (v.size() != 1 || design.versions.find(v) == std::string::npos) {
      problem = "expected a version (one of " + design.versions + ") after the ID, found \"" + v + "\"";
      return std::nullopt;
    }
    values["version"] = v;
  }
  // All remaining tokens are joined, so answers may be typed in groups. Each character must be
  // '-', kSeveralMarks or a letter among the choices; with 4 choices that is A-D. The count must
  // equal the page's question count.
  std::string answers;
  for (; at < tokens.size(); ++at) answers += toUpper(tokens[at]);
  const bool letters = std::all_of(answers.begin(), answers.end(), [&](char c) {
    return c == '-' || c == import::kSeveralMarks || (c >= 'A' && c < 'A' + design.choices);
  });
  if (answers.size() != questions.size() || !letters) {
    problem = "expected " + std::to_string(questions.size()) + " answers (a letter A-" +
              std::string(1, static_cast<char>('A' + design.choices - 1)) + " each, - for a blank, Z for several marks), found \"" +
              answers + "\"";
    return std::nullopt;
  }
  // '-' is stored as " ", the same blank the ID columns use.
  for (std::size_t i = 0; i < questions.size(); ++i) values[questions[i]] = answers[i] == '-' ? " " : std::string(1, answers[i]);
  return values;
}

// An ImportError is rethrown as PaperError, so the caller deals with one kind of error. An empty
// text gives no decisions.
Decisions readDecisions(const std::string& text, const std::string& shown) {
  Decisions out;
  std::vector<import::CsvRecord> records;
  try {
    records = import::readRecords(text, ',', shown);
  } catch (const import::ImportError& e) {
    throw PaperError(e.text);
  }
  if (records.empty()) return out;
  const auto& header = records.front().fields;
  if (header.size() < 5 || header[0] != "file" || header[1] != "page" || header.back() != "answer")
    throw PaperError(shown + ":1: expected the header of a review list (file,page,id,question,reason,...,answer)");
  // Every row must have as many fields as the header. A row with an empty answer is still pending
  // and adds nothing. When the same (file, page, question) appears twice, the later row wins.
  for (std::size_t i = 1; i < records.size(); ++i) {
    const auto& f = records[i].fields;
    if (f.size() != header.size())
      throw PaperError(shown + ":" + std::to_string(records[i].line) + ": expected " + std::to_string(header.size()) +
                       " fields, found " + std::to_string(f.size()));
    const std::string answer = trimSpace(f.back());
    if (answer.empty()) continue;
    int page = 0;
    try {
      page = std::stoi(f[1]);
    } catch (const std::exception&) {
      throw PaperError(shown + ":" + std::to_string(records[i].line) + ": expected a page number, found \"" + f[1] + "\"");
    }
    out[{f[0], page, f[3]}] = answer;
  }
  return out;
}

// The image column goes before "answer" only when some row has a picture. question and darkness
// are written without csvField, and the other text columns through it.
std::string reviewCsv(const std::vector<ReviewRow>& rows) {
  const bool pictures = std::any_of(rows.begin(), rows.end(), [](const ReviewRow& r) { return !r.image.empty(); });
  std::string out;
  for (const char* h : kReviewHeader) {
    if (pictures && std::string(h) == "answer") out += ",image";
    out += std::string(out.empty() ? "" : ",") + h;
  }
  out += kCrLf;
  for (const auto& r : rows)
    out += import::csvField(r.file) + "," + std::to_string(r.page) + "," + import::csvField(r.id) + "," + r.question +
           "," + import::csvField(r.reason) + "," + r.darkness + "," + (pictures ? import::csvField(r.image) + "," : "") +
           import::csvField(r.answer) + kCrLf;
  return out;
}

// A collector that never saw a sheet has no design.
ScanPlan planScan(const SheetCollector& collector, const Decisions& decisions, const ScanOptions& options) {
  ScanPlan plan;
  if (!collector.design()) {
    plan.refusal = "no sheet was found in the scans";
    return plan;
  }
  const SheetDesign design = *collector.design();
  // Decisions are looked up by the sheet's first page, which is also the page every ReviewRow
  // names.
  auto decided = [&](const SheetRead& s, const std::string& question) -> std::optional<std::string> {
    const auto it = decisions.find({s.file, s.page, question});
    if (it == decisions.end()) return std::nullopt;
    return it->second;
  };
  // A row is added whether or not it is decided, so the next review list repeats the decided rows
  // with their answers. Only the undecided rows count as pending.
  auto addRow = [&](const SheetRead& s, const std::string& id, const std::string& question, const std::string& reason,
                    const std::string& darkness) {
    ReviewRow row{s.file, s.page, id, question, reason, darkness, {}, decided(s, question).value_or("")};
    if (row.answer.empty()) ++plan.pending;
    plan.review.push_back(row);
  };
  // A question's answer as written: a letter, ' ', 'Z', or '?' pending.
  auto answerOf = [&](const SheetRead& s, const FieldReading& q, const std::string& id, bool key) -> char {
    if (q.mark == Mark::One) return q.value[0];
    if (q.mark == Mark::Blank) return ' ';
    if (q.mark == Mark::Several && !key) return import::kSeveralMarks;
    const std::string reason = q.mark == Mark::Several ? "several marks on the key" : q.reason;
    addRow(s, id, q.field, reason, evidence(q));
    const auto d = decided(s, q.field);
    if (!d) return '?';
    const std::string a = toUpper(*d);
    if (a == "BLANK") return ' ';
    if (a.size() == 1 && (a[0] == import::kSeveralMarks || (a[0] >= 'A' && a[0] < 'A' + design.choices))) return a[0];
    plan.refusal = where(s.file, s.page) + ", " + q.field + ": the review answer \"" + *d +
                   "\" is not a choice letter, Z or blank";
    return '?';
  };

  // One per sheet kept for scoring. `sheet` points into the collector or into typedSheets.
  struct Row {
    const SheetRead* sheet;
    std::string id, version, marks;
    bool key;
  };
  std::vector<Row> rows;
  std::map<std::string, const SheetRead*> firstWithId;
  int number = 0;
  // Sheets with pages typed in review, completed (stable addresses: rows
  // point at them).
  std::vector<SheetRead> typedSheets;
  // At most one copy per sheet is made, so this capacity is never exceeded and emplace_back never
  // moves the copies that rows point at.
  typedSheets.reserve(collector.sheets().size());
  std::vector<std::string> leftOut;  // sheets --force leaves out, and why
  for (const SheetRead& read : collector.sheets()) {
    if (!read.unread.empty()) {
      SheetRead& typed = typedSheets.emplace_back(read);
      bool out = false, complete = true;
      for (const SheetRead::Unread& u : read.unread) {
        const std::string question = "page" + std::to_string(u.sheetPage);
        addRow(read, "", question,
               "page " + std::to_string(u.filePage) + " of " + read.file + " could not be read: rescan it or type its answers (" +
                   u.problem + ")",
               "");
        const auto d = decided(read, question);
        std::string problem;
        // Without a decision the sheet is incomplete. A decision that does not parse also sets a
        // refusal naming the problem.
        const auto values = d ? parseTypedPage(design, u.sheetPage, *d, problem) : std::nullopt;
        if (!d || !values) {
          if (d) plan.refusal = where(read.file, read.page) + ", " + question + ": " + problem;
          complete = false;
          continue;
        }
        // "OUT" on any page leaves the whole sheet out, even when its other pages were typed.
        if (values->empty()) out = true;
        // Only fields the typed page names are touched. " " becomes Blank with no value, Z on a
        // question becomes Several, and anything else becomes One. The reason is cleared so the
        // field no longer reads as unread.
        auto fill = [&](FieldReading& f) {
          const auto it = values->find(f.field);
          if (it == values->end()) return;
          f.reason.clear();
          f.value = it->second == " " ? "" : it->second;
          f.mark = it->second == " " ? Mark::Blank : it->second[0] == import::kSeveralMarks && f.field[0] == 'q' ? Mark::Several : Mark::One;
        };
        for (auto& f : typed.questions) fill(f);
        for (auto& f : typed.idColumns) fill(f);
        if (typed.versionField) fill(*typed.versionField);
      }
      // A sheet left out by OUT is reported at once. An incomplete sheet goes to leftOut, which is
      // reported only when writing goes ahead.
      if (out) {
        plan.messages.push_back(where(read.file, read.page) + ": left out, as the review list asks");
        continue;
      }
      if (!complete) {
        leftOut.push_back(where(read.file, read.page) + ": left out, a page of it could not be read (--force)");
        continue;
      }
    }
    // For a typed sheet this is the completed copy just emplaced.
    const SheetRead& s = read.unread.empty() ? read : typedSheets.back();
    Row row{&s, {}, {}, {}, false};
    // Without an ID grid, sheets are numbered 1, 2, 3... in the order they were read.
    if (design.idDigits == 0) {
      row.id = std::to_string(++number);
    } else {
      // A decided ID (question "") wins. Its row is added even when the reading was fine ("ID
      // checked"), so the decision stays on the next list. An unreadable ID leaves a pending row.
      // A non-key ID already seen is cleared, so only the first sheet with that ID keeps it.
      auto [id, problem] = readId(s.idColumns);
      if (const auto d = decided(s, "")) {
        addRow(s, id, "", problem.empty() ? "ID checked" : problem, "");
        id = trimSpace(*d);
      } else if (!problem.empty()) {
        addRow(s, "", "", problem, "");
      } else if (!isKey(id) && firstWithId.count(id) != 0) {
        const SheetRead* other = firstWithId[id];
        addRow(s, id, "", "duplicate ID: also on " + where(other->file, other->page), "");
        id.clear();
      }
      row.id = id;
      row.key = isKey(id);
      if (!id.empty() && !row.key) firstWithId.emplace(id, &s);
    }
    // A version that is not a single mark is put on review. Without a decision it stays empty, and
    // the sheet is later left out.
    if (!design.versions.empty()) {
      const FieldReading& v = *s.versionField;
      if (v.mark == Mark::One) {
        row.version = v.value;
      } else {
        const std::string reason = v.mark == Mark::Blank ? "no version marked"
                                   : v.mark == Mark::Several ? "several versions marked" : "version: " + v.reason;
        addRow(s, row.id, "version", reason, evidence(v));
        row.version = toUpper(decided(s, "version").value_or(""));
      }
    }
    // One character per question, in the order of s.questions.
    for (const FieldReading& q : s.questions) row.marks += answerOf(s, q, row.id, row.key);
    rows.push_back(row);
  }

  // What was read, one row per sheet, the questions under their own names.
  plan.readingsCsv = "file,page,id";
  // design.questions columns, each named by its label where one is given and by q<N> otherwise.
  for (int q = 1; q <= design.questions; ++q)
    plan.readingsCsv += "," + (static_cast<std::size_t>(q) <= options.questionLabels.size()
                                   ? import::csvField(options.questionLabels[static_cast<std::size_t>(q - 1)])
                                   : "q" + std::to_string(q));
  for (const auto& [label, digits] : options.numberLabels) plan.readingsCsv += "," + import::csvField(label);
  plan.readingsCsv += kCrLf;
  for (const Row& r : rows) {
    plan.readingsCsv += import::csvField(r.sheet->file) + "," + std::to_string(r.sheet->page) + "," + import::csvField(r.id);
    // A blank becomes an empty cell, while '?' and Z are written as they are.
    for (char c : r.marks) plan.readingsCsv += "," + (c == ' ' ? std::string() : std::string(1, c));
    // A number's digits in order, blank digits left out; "?" when any digit
    // is doubtful or several (or its page was not read).
    std::size_t at = 0;
    // `at` runs on across the labels, so each label takes the next digits of numberFields. With
    // ("x",2) and ("y",3), x uses fields 0-1 and y uses fields 2-4. Blank digits are skipped, so 4
    // and a blank give "4". Once a number is "?" it stays "?".
    for (const auto& [label, digits] : options.numberLabels) {
      std::string number;
      for (std::size_t j = 0; j < digits; ++j, ++at) {
        const FieldReading* f = at < r.sheet->numberFields.size() ? &r.sheet->numberFields[at] : nullptr;
        if (!f || f->mark == Mark::Uncertain || f->mark == Mark::Several) number = "?";
        if (number != "?" && f->mark == Mark::One) number += f->value;
      }
      plan.readingsCsv += "," + import::csvField(number);
    }
    plan.readingsCsv += kCrLf;
  }
  // Returning here still hands back the review rows and the readings.
  if (!plan.refusal.empty()) return plan;

  // The keys, by version.
  std::map<std::string, std::string> keys;
  std::set<std::string> judged;  // versions whose key sheet asks for coefficient alpha
  // One key per version; a design without versions uses the version "". A key sheet carrying
  // kKeyIdJudged also adds its version to judged.
  for (const Row& r : rows)
    if (r.key) {
      if (keys.count(r.version) != 0) {
        plan.refusal = where(r.sheet->file, r.sheet->page) + ": a second key sheet" +
                       (r.version.empty() ? std::string() : " for version " + r.version);
        return plan;
      }
      keys[r.version] = r.marks;
      if (r.id == kKeyIdJudged) judged.insert(r.version);
    }
  import::ImportedClass imported;
  std::map<std::string, import::ImportedVersion> versions;
  int uncertain = 0;
  // A sheet without an ID, or without a version where the design has versions, waits for review.
  // Pending '?' marks are written as blanks and counted, and Z marks are counted as several.
  for (const Row& r : rows) {
    if (r.key) continue;
    if (r.id.empty() || (!design.versions.empty() && r.version.empty())) {  // pending review
      leftOut.push_back(where(r.sheet->file, r.sheet->page) + ": left out, its " +
                        (r.id.empty() ? "ID" : "version") + " is left to review (--force)");
      continue;
    }
    import::ImportedStudent student{r.id, r.sheet->page, r.marks, {}};
    for (char& c : student.marks) {
      if (c == '?') {
        c = ' ';
        ++uncertain;
      }
      if (c == import::kSeveralMarks) ++imported.severalMarks;
    }
    versions[r.version].name = r.version;
    versions[r.version].students.push_back(student);
  }
  // With reviews pending, planning goes on, so the pending refusal below explains what is missing.
  if (versions.empty() && plan.pending == 0) {
    plan.refusal = "no student sheet was found in the scans";
    return plan;
  }
  // --key letters serve every version. Next comes a key file, by version name, and then a key
  // sheet. Without any of these the run is refused.
  for (auto& [name, v] : versions) {
    if (options.keyLetters) {
      v.key = *options.keyLetters;
    } else if (!options.versionKeys.empty()) {
      // Sheets without version bubbles take a key file's only key.
      const auto key = name.empty() && options.versionKeys.size() == 1 ? options.versionKeys.begin()
                                                                         : options.versionKeys.find(name);
      if (key == options.versionKeys.end()) {
        plan.refusal = "the key file has no key for version " + (name.empty() ? std::string("(none marked)") : name);
        return plan;
      }
      v.key = key->second;
    } else if (keys.count(name) != 0) {
      v.key = keys[name];
    } else {
      plan.refusal = std::string("no key") + (name.empty() ? "" : " for version " + name) +
                     ": mark a key sheet with the ID " + kKeyId + " or give --key FILE";
      return plan;
    }
    // A key still holding '?' leaves out its version's sheets. It sets the refusal only when
    // nothing is pending, since the pending refusal below otherwise takes its place.
    if (v.key.find('?') != std::string::npos) {
      if (plan.pending == 0) plan.refusal = "the key has marks to review";
      leftOut.push_back(std::string("the sheets") + (name.empty() ? "" : " of version " + name) +
                        ": left out, their key has marks to review (--force)");
      continue;
    }
    // A key must have one answer per question.
    if (static_cast<int>(v.key.size()) != design.questions) {
      plan.refusal = "the key has " + std::to_string(v.key.size()) + " answers, the sheets " +
                     std::to_string(design.questions) + " questions";
      return plan;
    }
    imported.versions.push_back(v);
  }
  // Pending rows without --force stop here with their count.
  if (plan.pending > 0 && !options.force) {
    plan.refusal = std::to_string(plan.pending) + (plan.pending == 1 ? " reading is" : " readings are") +
                   " left to review; nothing was written (fill the answer column of the review list and run again, "
                   "or give --force)";
    return plan;
  }
  // A refusal from a bad review answer or a bad typed page stops the run even with --force.
  if (!plan.refusal.empty()) return plan;
  // Sheets left out are reported only now that writing goes ahead.
  plan.messages.insert(plan.messages.end(), leftOut.begin(), leftOut.end());
  if (imported.versions.empty()) {
    // --force with every sheet left out: nothing to write is a failure.
    plan.refusal = "nothing was written: no sheet could be scored without review (fill the answer column of the "
                   "review list and run again)";
    return plan;
  }
  if (uncertain > 0)
    plan.messages.push_back(std::to_string(uncertain) + (uncertain == 1 ? " uncertain mark was" : " uncertain marks were") +
                            " written as blank (--force)");
  try {
    // Errors from planImport become the refusal.
    plan.answers = import::planImport(imported, options.name, options.name);
  } catch (const import::ImportError& e) {
    plan.refusal = e.text;
    return plan;
  }
  // The answer files come first in the plan, in version order; their key
  // line keeps the key sheet's ID.
  for (std::size_t i = 0; i < imported.versions.size(); ++i)
    if (!options.keyLetters && judged.count(imported.versions[i].name) != 0)
      plan.answers->files[i].content.replace(0, 9, kKeyIdJudged);
  // The import's own messages come after the scan's.
  plan.messages.insert(plan.messages.end(), plan.answers->messages.begin(), plan.answers->messages.end());
  return plan;
}

}  // namespace veltrane::paper
