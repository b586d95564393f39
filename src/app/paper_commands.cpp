/*
 * Runs the sheet program through a PaperRunner to read scanned answer sheets and to print blank
 * ones, and holds the model for reviewing doubtful readings. scanSheets asks for a name, copies
 * the scans into a new session folder and runs "scan" there. When that run exits with status 1 and
 * leaves a review list with undecided rows, it reads the list as a ReviewList and fills in earlier
 * decisions. ScanWindows then drives a ReviewSession over the list's items, the list is written
 * back, and the scan runs again. ReviewSession keeps a reference to the list's item vector, so the
 * list must outlive the session. printSheets checks the request, picks an unused PDF name, runs
 * "sheet" and opens the result through openWritten.
 */
#include "app/paper_commands.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "core/replace_file.h"
#include "core/text.h"
#include "input/import_answer_file.h"
#include "input/import_csv.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

// isScanName compares these without regard to case, and scanFileFilter lists them in this order.
const char* const kScanExtensions[] = {".pdf", ".png", ".jpg", ".jpeg", ".tif", ".tiff", ".webp", ".heic", ".heif"};
constexpr const char* kReviewFile = "review.csv";
constexpr const char* kRowFolder = "rows";

bool isScanName(const std::string& name) {
  // Both sides are upper-cased, so "SCAN.JPG" matches ".jpg".
  for (const char* e : kScanExtensions)
    if (endsWith(toUpper(name), toUpper(e))) return true;
  return false;
}

// The number after "pages " or "page ", nothing else on the line.
std::optional<int> numberAfter(const std::string& line, const std::string& prefix) {
  // Rejects a line without the prefix, with nothing after it, or with more than nine characters
  // after it. Nine digits at most (999999999) keep n within int. For example, "pages 12" gives 12,
  // while "pages 12 " fails at the trailing space.
  if (!startsWith(line, prefix) || line.size() == prefix.size() || line.size() > prefix.size() + 9) return std::nullopt;
  int n = 0;
  for (std::size_t i = prefix.size(); i < line.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
    // Builds the value left to right: "42" gives 0*10+4 = 4, then 4*10+2 = 42.
    n = n * 10 + (line[i] - '0');
  }
  return n;
}

// What veltrane-paper said on stderr, as a teacher reads it: its lines
// without the program's name in front.
std::string said(const std::string& err) {
  // Drops blank lines, strips the 10-character "veltrane: " prefix and joins the rest with single
  // newlines, with none at the end. For example, "veltrane: bad page\n\n" gives "bad page".
  std::string out;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    if (startsWith(line, "veltrane: ")) line.erase(0, 10);
    if (!trimSpace(line).empty()) out += (out.empty() ? "" : "\n") + line;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    // A missing space (npos) is clamped to the end of the string, so the last word is taken and
    // the loop ends.
    const std::size_t end = std::min(s.find(' ', start), s.size());
    if (end > start) out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool existsNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // An error opening or stepping through the folder ends the search, and the name then counts as
  // absent.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (equalsNoCase(it->path().filename().string(), name)) return true;
  return false;
}

// A new folder below `parent`: `name`, else "name 2", "name 3"...
std::optional<fs::path> newFolder(const fs::path& parent, const std::string& name) {
  // Errors from create_directories are not checked here; create_directory below reports them.
  std::error_code ec;
  fs::create_directories(parent, ec);
  for (int n = 1; n < 1000; ++n) {
    const fs::path candidate = parent / (n == 1 ? name : name + " " + std::to_string(n));
    // create_directory returns false without an error when the candidate already exists, so the
    // loop tries the next suffix. Any other error gives up. After "name 999" is taken, the result
    // is nullopt.
    if (fs::create_directory(candidate, ec)) return candidate;
    if (ec) return std::nullopt;
  }
  return std::nullopt;
}

// The name of the answer file, asked until it is one that can be written
// and is not in ANSWERS yet; nullopt on Cancel. A name is made as Print
// Sheets makes its file's: "Science Quiz 3" becomes Science_Quiz_3.
std::optional<std::string> askName(const AppFolder& folder, Ui& ui, const std::string& suggested) {
  std::string proposal = suggested;
  for (;;) {
    const auto typed = ui.input("Scan Sheets",
                                "Name of the answer file the scans become (letters, digits, - and _; a blank "
                                "becomes _):",
                                proposal);
    if (!typed) return std::nullopt;
    const std::string trimmed = trimSpace(*typed);
    // The trimmed entry gets a throwaway extension because answerStem is given a file name. An
    // empty entry skips the call and is rejected on the next line.
    const std::string name = trimmed.empty() ? trimmed : import::answerStem(trimmed + ".x");
    // A name made only of '_' and '-', or an empty one, holds no letter or digit and is refused.
    if (name.find_first_not_of("_-") == std::string::npos) {
      ui.message("Scan Sheets", "\"" + trimmed + "\" cannot name an answer file: use letters and digits.",
                 Icon::Warning);
    } else if (existsNoCase(folder.answers(), name + ".ANS")) {
      ui.message("Scan Sheets", "ANSWERS already holds " + name + ".ANS; it is kept.  Choose another name.",
                 Icon::Warning);
    } else {
      return name;
    }
    // The next prompt offers the converted name rather than the raw text typed.
    proposal = name;
  }
}

}  // namespace

std::optional<ProgressLine> parseProgressLine(const std::string& line) {
  // "pages " is tried first. "page " cannot match "pages 3" anyway, because its fifth character is
  // a space.
  if (const auto n = numberAfter(line, "pages ")) return ProgressLine{true, *n};
  if (const auto n = numberAfter(line, "page ")) return ProgressLine{false, *n};
  return std::nullopt;
}

std::string scanFileFilter() {
  std::string patterns;
  // Produces "*.pdf *.png ..." in table order, with no leading space.
  for (const char* e : kScanExtensions) patterns += (patterns.empty() ? "*" : " *") + std::string(e);
  return "Scanned answer sheets (" + patterns + ")";
}

std::vector<fs::path> scansInFolder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  // Only regular files are kept. An iteration error ends the listing with whatever was found so
  // far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc) && isScanName(it->path().filename().string())) out.push_back(it->path());
  }
  // Paths in one folder differ only by file name, so sorting the paths sorts by name.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<ReviewList> ReviewList::read(const fs::path& csv, std::string& problem) {
  // The whole file is read in binary mode, so line ends reach readRecords unchanged.
  std::ifstream in(csv, std::ios::binary);
  if (!in) {
    problem = csv.string() + ": cannot be read";
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<import::CsvRecord> records;
  try {
    // A parse failure reports the ImportError's own text as the problem.
    records = import::readRecords(text, ',', csv.filename().string());
  } catch (const import::ImportError& e) {
    problem = e.text;
    return std::nullopt;
  }
  ReviewList list;
  if (records.empty()) {
    problem = csv.filename().string() + ": the file is empty";
    return std::nullopt;
  }
  list.header_ = records.front().fields;
  // Finds the first header field equal to `name`, with case counting.
  auto column = [&](const char* name) -> std::optional<std::size_t> {
    const auto it = std::find(list.header_.begin(), list.header_.end(), name);
    if (it == list.header_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.header_.begin());
  };
  const auto file = column("file"), page = column("page"), id = column("id"), question = column("question"),
             reason = column("reason"), darkness = column("darkness"), image = column("image");
  // "darkness" and "image" are optional. The last column must be "answer", because write replaces
  // fields.back() and the item takes its answer from it.
  if (!file || !page || !id || !question || !reason || list.header_.back() != "answer") {
    problem = csv.filename().string() + ":1: expected the header of a review list (file,page,id,question,reason,...,answer)";
    return std::nullopt;
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& f = records[r].fields;
    // Every row must have as many fields as the header, so the column indices and f.back() are
    // valid.
    if (f.size() != list.header_.size()) {
      problem = csv.filename().string() + ":" + std::to_string(records[r].line) + ": expected " +
                std::to_string(list.header_.size()) + " fields, found " + std::to_string(f.size());
      return std::nullopt;
    }
    ReviewItem item;
    item.file = f[*file];
    item.page = static_cast<int>(leadingNumber(f[*page]));
    item.id = f[*id];
    item.question = f[*question];
    item.reason = f[*reason];
    if (darkness) item.darkness = f[*darkness];
    // Picture paths in the list are taken relative to the list's own folder.
    if (image && !f[*image].empty()) item.image = csv.parent_path() / f[*image];
    // "1-p1-id.png" has the whole page beside it as "1-p1-page.png".
    if (item.isId() && endsWith(item.image.filename().string(), "-id.png")) {
      std::string page = item.image.filename().string();
      // Replaces the last six characters ("id.png"), so "1-p1-id.png" becomes "1-p1-page.png". The
      // page picture is kept only if that file exists.
      page.replace(page.size() - 6, 6, "page.png");
      std::error_code ec;
      if (fs::exists(item.image.parent_path() / page, ec)) item.pagePicture = item.image.parent_path() / page;
    }
    item.answer = trimSpace(f.back());
    // "A=0.61 B=0.04": the letters before each '='.
    if (darkness)
      for (const std::string& part : words(f[*darkness]))
        if (const auto eq = part.find('='); eq != std::string::npos && eq > 0) item.options.push_back(part.substr(0, eq));
    // rows_ and items_ grow together, so rows_[r] and items_[r] stay paired; write depends on
    // this.
    list.rows_.push_back(f);
    list.items_.push_back(std::move(item));
  }
  return list;
}

int ReviewList::pending() const {
  // An undecided row is one whose answer is empty.
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const ReviewItem& i) { return i.answer.empty(); }));
}

// Writes the header and then each row exactly as read, except that the last field becomes the
// item's current answer. Edits to other item fields are not written. Fields go through csvField,
// lines end in CRLF, and replaceFile swaps the whole file in through a working name.
bool ReviewList::write(const fs::path& csv) const {
  std::string text;
  auto line = [&](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += ',';
      text += import::csvField(fields[i]);
    }
    text += kCrLf;
  };
  line(header_);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::vector<std::string> fields = rows_[r];
    fields.back() = items_[r].answer;
    line(fields);
  }
  return static_cast<bool>(replaceFile(csv, text, workingNameFor(csv)));
}

ReviewSession::ReviewSession(std::vector<ReviewItem>& items) : items_(items) {
  // If every row is decided, or there are no rows, at_ stays at 0.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].answer.empty()) {
      at_ = static_cast<int>(i);
      break;
    }
}

int ReviewSession::pending() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const ReviewItem& i) { return i.answer.empty(); }));
}

std::vector<std::string> ReviewSession::choices() const {
  const ReviewItem& it = item();
  // An ID row has no buttons, and a page row offers only "OUT". A question row with options A to E
  // offers A B C D E BLANK Z. A version row offers only its letters.
  if (it.isId()) return {};
  if (it.isPage()) return {"OUT"};
  std::vector<std::string> out = it.options;
  // A version must be one of its letters: a blank one would leave the
  // sheet without a key to score it with.
  if (!it.isVersion()) {
    out.push_back("BLANK");
    out.push_back("Z");
  }
  return out;
}

bool ReviewSession::choose(const std::string& typed) {
  if (items_.empty()) return false;
  // The comparison form is trimmed and upper-cased, so " c " matches the option "C".
  const std::string answer = toUpper(trimSpace(typed));
  ReviewItem& it = items_[static_cast<std::size_t>(at_)];
  if (it.isId()) {
    // An ID takes 1 to 9 letters or digits. It is stored as typed (trimmed) and keeps its case,
    // unlike the other rows.
    const bool fits = !answer.empty() && answer.size() <= 9 &&
                      std::all_of(answer.begin(), answer.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!fits) return false;
    it.answer = trimSpace(typed);
    return true;
  }
  // "OUT" on a page row falls through to the choices check below, which accepts it.
  if (it.isPage() && answer != "OUT") {
    // A page row needs at least one letter or digit, and may hold only letters, digits, '-',
    // spaces and commas. It is stored upper-cased: "12345 a,b" becomes "12345 A,B".
    const bool fits = std::any_of(answer.begin(), answer.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }) &&
                      std::all_of(answer.begin(), answer.end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ' ' || c == ',';
                      });
    if (!fits) return false;
    it.answer = answer;
    return true;
  }
  const auto options = choices();
  // Anything not among choices() is refused. This includes "BLANK" and "Z" on a version row.
  if (std::find(options.begin(), options.end(), answer) == options.end()) return false;
  it.answer = answer;
  return true;
}

bool ReviewSession::key(char c) {
  // Keys are ignored on ID and page rows, which are typed.
  if (items_.empty() || item().typed()) return false;
  // Space goes through choose, so it does nothing on a version row, where BLANK is not offered.
  if (c == ' ') return choose("BLANK");
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto& options = item().options;
  if (std::find(options.begin(), options.end(), std::string(1, upper)) != options.end())
    return choose(std::string(1, upper));
  if (upper == 'Z') return choose("Z");
  return false;
}

bool ReviewSession::next() {
  const int n = count();
  // Looks at the following rows with wrap-around. The last step (step == n) lands on the current
  // row, so an undecided current row is kept only when no other row is undecided. For example,
  // with n=4, at_=2 and rows 0 and 2 undecided, row 3 is skipped and at_ becomes 0.
  for (int step = 1; step <= n; ++step) {
    const int i = (at_ + step) % n;
    if (items_[static_cast<std::size_t>(i)].answer.empty()) {
      at_ = i;
      return true;
    }
  }
  if (n < 2) return false;  // every row decided, and no other row to go to
  // Every row is decided, so Enter moves one row on, wrapping from the last row to the first.
  at_ = (at_ + 1) % n;
  return true;
}

bool ReviewSession::previous() {
  // previous does not wrap, unlike next.
  if (at_ == 0) return false;
  --at_;
  return true;
}

// The fields run from largest to smallest, so the session folder names sort in time order as plain
// text.
std::string scanSessionName() { return localTimeText("%Y-%m-%d %H-%M-%S"); }

std::vector<std::string> scanSheets(const AppFolder& folder, Ui& ui, PaperRunner& runner, ScanWindows& windows,
                                    const std::vector<fs::path>& scans, const std::string& session,
                                    const fs::path& earlier) {
  if (scans.empty()) {
    ui.message("No Scans Found", "No PDF, PNG, JPEG, TIFF, WebP or HEIC file was chosen.", Icon::Information);
    return {};
  }
  // The sheet's own title (from its code) is the first offer; a sheet
  // without one, or a scan that is no sheet, offers the scan's name.
  std::string offer = import::answerStem(scans.front());
  // Runs from the root folder. The title is used only when the run exits with 0 and its first
  // stdout line is not blank.
  const PaperRunner::Result peek = runner.run(folder.root(), {"sheet-title", scans.front().string()});
  if (peek.status == 0 && !peek.out.empty() && !trimSpace(peek.out.front()).empty()) offer = trimSpace(peek.out.front());
  const auto name = askName(folder, ui, offer);
  if (!name) return {};

  // The copies, under names of their own: two scans of one name from
  // different folders become "name" and "2-name".
  const auto here = newFolder(folder.root() / "SCANS", session);
  if (!here) {
    ui.message("Scan Not Possible", "SCANS/" + session + " cannot be made in " + folder.root().string() + ".",
               Icon::Critical);
    return {};
  }
  std::vector<std::string> copies;
  std::set<std::string> taken;
  for (const fs::path& scan : scans) {
    std::string copy = scan.filename().string();
    // Names are compared upper-cased: three scans named "a.png" become "a.png", "2-a.png" and
    // "3-a.png".
    for (int n = 2; taken.count(toUpper(copy)) != 0; ++n) copy = std::to_string(n) + "-" + scan.filename().string();
    taken.insert(toUpper(copy));
    std::error_code ec;
    // copy_file refuses an existing target, but the session folder was just made, and the names
    // made above differ.
    if (!fs::copy_file(scan, *here / copy, ec) || ec) {
      ui.message("Scan Not Possible", scan.string() + " cannot be copied into SCANS/" + session + ": " + ec.message(),
                 Icon::Critical);
      return {};
    }
    copies.push_back(copy);
  }
  // The review file, the row folder and the copies are given relative to the session folder, which
  // is the runner's working folder below.
  std::vector<std::string> arguments = {"scan",         "--folder", folder.root().string(), "--name",
                                        *name,          "--review", kReviewFile,            "--row-images",
                                        kRowFolder,     "--progress"};
  arguments.insert(arguments.end(), copies.begin(), copies.end());
  const std::string where = "SCANS/" + here->filename().string() + "/";
  // A review being redone: the earlier decisions, by row.
  std::map<std::tuple<std::string, int, std::string>, std::string> before;
  std::string unused;
  std::error_code ec;
  if (!earlier.empty() && fs::exists(earlier, ec))
    if (const auto old = ReviewList::read(earlier, unused))
      for (const ReviewItem& i : old->items())
        if (!i.answer.empty()) before[{i.file, i.page, i.question}] = i.answer;

  // Each pass runs the same command. After a review, the command meets a review.csv in the folder
  // whose rows now hold the teacher's decisions.
  for (;;) {
    const PaperRunner::Result result = runner.run(*here, arguments);
    if (result.status == 0) {
      std::vector<std::string> written;
      for (const std::string& line : result.out)
        if (!trimSpace(line).empty()) written.push_back(fs::path(trimSpace(line)).filename().string());
      std::string text = "Written to ANSWERS:";
      for (const auto& w : written) text += " " + w;
      text += ".  The scans and the review are kept in " + where + ".";
      if (const std::string notes = said(result.err); !notes.empty()) text += "\n" + notes;
      ui.message("Sheets Scanned", text, Icon::Information);
      return written;
    }
    std::string problem;
    std::optional<ReviewList> list;
    // A review list is read only after exit status 1. Any other failure goes straight to the
    // message below.
    if (result.status == 1 && fs::exists(*here / kReviewFile)) list = ReviewList::read(*here / kReviewFile, problem);
    // With nothing left to decide, a review cannot change the outcome, so the run is reported as
    // failed.
    if (!list || list->pending() == 0) {
      const std::string why = said(result.err);
      ui.message("Scan Not Possible",
                 (why.empty() ? std::string("veltrane-paper stopped without saying why.") : why) +
                     (problem.empty() ? "" : "\n" + problem) + "\nNothing was written to ANSWERS.",
                 Icon::Critical);
      return {};
    }
    for (ReviewItem& i : list->items())
      if (const auto it = before.find({i.file, i.page, i.question}); it != before.end() && i.answer.empty())
        i.answer = it->second;
    before.clear();  // shown once; from then on the teacher's new decisions count
    ReviewSession review(list->items());
    const bool finished = windows.review(review);
    // The list is written whether or not the review was finished, so partial decisions survive for
    // a later redo.
    if (!list->write(*here / kReviewFile)) {
      ui.message("Scan Not Possible", where + kReviewFile + " cannot be written.  Nothing was written to ANSWERS.",
                 Icon::Critical);
      return {};
    }
    // Only a finished review with no undecided row leads to another scan; anything else stops
    // here.
    if (!finished || list->pending() > 0) {
      ui.message("Review Not Finished",
                 std::to_string(list->pending()) + " of " + std::to_string(list->items().size()) +
                     " readings are left to review; the decisions so far are kept in " + where + kReviewFile +
                     ".  Nothing was written to ANSWERS.",
                 Icon::Information);
      return {};
    }
  }
}

std::optional<fs::path> printSheets(const AppFolder& folder, Ui& ui, PaperRunner& runner, ProgramStarter& starter,
                                    const SheetRequest& request, const std::string& opener) {
  // The limits match SheetRequest's documented ranges: 1–200 questions, 2–10 choices and 0–9 ID
  // digits.
  if (request.questions < 1 || request.questions > 200 || request.choices < 2 || request.choices > 10 ||
      request.idDigits < 0 || request.idDigits > 9) {
    ui.message("Print Sheets", "A sheet has 1 to 200 questions of 2 to 10 choices and an ID of 0 to 9 digits.",
               Icon::Warning);
    return std::nullopt;
  }
  const std::string title = trimSpace(request.title);
  // An empty title gives the stem "sheet".
  const std::string stem = title.empty() ? "sheet" : import::answerStem(title + ".pdf");
  std::error_code ec;
  fs::create_directories(folder.results(), ec);
  fs::path pdf;
  // Takes the first free name among "stem.pdf", "stem-2.pdf", "stem-3.pdf" and so on.
  for (int n = 1; n < 1000; ++n) {
    pdf = folder.results() / ((n == 1 ? stem : stem + "-" + std::to_string(n)) + ".pdf");
    if (!fs::exists(pdf, ec)) break;
  }
  const PaperRunner::Result result =
      runner.run(folder.root(), {"sheet", "--folder", folder.root().string(), "--questions", std::to_string(request.questions),
                                 "--choices", std::to_string(request.choices), "--id-digits",
                                 std::to_string(request.idDigits), "--paper", request.letter ? "letter" : "a4",
                                 "--title", title, "--out", pdf.string()});
  // Success needs both exit status 0 and the PDF actually present.
  if (result.status != 0 || !fs::exists(pdf, ec)) {
    const std::string why = said(result.err);
    ui.message("Sheets Not Written", why.empty() ? pdf.string() + " was not written." : why, Icon::Critical);
    return std::nullopt;
  }
  // Whether the file opened does not matter here; the PDF is returned either way.
  openWritten(ui, starter, "Print Sheets", pdf, opener);
  return pdf;
}

bool openWritten(Ui& ui, ProgramStarter& starter, const std::string& title, const fs::path& file,
                 const std::string& opener) {
  // open returns a failure description, or nothing when a program took the file.
  const auto failure = starter.open({opener, file.string()});
  if (!failure) return true;
  const std::string folder = file.parent_path().string();
  const Answer answer = ui.message(title,
                                   file.filename().string() + " is written, but no program opened it (" +
                                       failure->description + "; is a PDF viewer installed?).\n\n" +
                                       "The file is in " + folder + "\n\nOpen that folder?",
                                   Icon::Information, Buttons::YesNo, Answer::Yes);
  // The result is false even when the folder then opens; true means only that the file itself
  // opened.
  if (answer != Answer::Yes) return false;
  if (const auto again = starter.start({opener, folder}))
    ui.message(title, "The folder " + folder + " cannot be opened either: " + again->description, Icon::Information);
  return false;
}

}  // namespace veltrane
