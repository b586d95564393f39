// The workbook: Items, Options, Students and Test sheets. Text goes into
// string cells (never formulas), numbers into number cells with formats;
// header rows are frozen and the rows of flagged items are highlighted.
#include <cmath>

#include <xlsxwriter.h>

#include "report/exports.h"
#include "report/psychometric_tables.h"

namespace veltrane {

namespace {

// Rows past this index cannot be written, so the Students loop stops there and drops any later
// students from the sheet.
constexpr lxw_row_t kMaxRow = 1048575;  // the last row a sheet holds (0-based)

// Eight formats are made once per workbook and shared by every sheet. Each flagged variant has the
// same number format as its plain twin plus the fill, so a highlighted row keeps its decimals.
struct Formats {
  lxw_format* header;
  lxw_format* number;   // 0.0000
  lxw_format* percent;  // 0.00
  lxw_format* whole;
  lxw_format* text;
  lxw_format* flaggedNumber;
  lxw_format* flaggedWhole;
  lxw_format* flaggedText;
};

// A null `numberFormat` leaves the cell in the general format. `flagged` adds a solid fill in the
// colour given, and `bold` is used only by the header format.
lxw_format* makeFormat(lxw_workbook* wb, const char* numberFormat, bool flagged, bool bold = false) {
  lxw_format* f = workbook_add_format(wb);
  if (numberFormat) format_set_num_format(f, numberFormat);
  if (bold) format_set_bold(f);
  if (flagged) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, 0xFFE699);
  }
  return f;
}

// Writes the names across row 0 and freezes the pane below it, so the header stays in view while
// scrolling. Every caller therefore starts its data at row 1.
void headerRow(lxw_worksheet* ws, const std::vector<std::string>& names, lxw_format* f) {
  for (std::size_t c = 0; c < names.size(); ++c)
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), names[c].c_str(), f);
  worksheet_freeze_panes(ws, 1, 0);
}

}  // namespace

std::string writeXlsx(const ItemAnalysis& a, const std::filesystem::path& path) {
  // With constant_memory, libxlsxwriter needs each sheet's rows written in ascending order. Every
  // loop below advances its row counter only, never going back to an earlier row.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written: any class size
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  if (!wb) return "cannot create the workbook";
  // Value-initialised to null pointers; every member is set just below, before any sheet uses it.
  Formats f{};
  f.header = makeFormat(wb, nullptr, false, true);
  f.number = makeFormat(wb, "0.0000", false);
  f.percent = makeFormat(wb, "0.00", false);
  f.whole = makeFormat(wb, "0", false);
  f.text = makeFormat(wb, nullptr, false);
  f.flaggedNumber = makeFormat(wb, "0.0000", true);
  f.flaggedWhole = makeFormat(wb, "0", true);
  f.flaggedText = makeFormat(wb, nullptr, true);

  // Every text value goes through write_string, so text that looks like a formula stays plain
  // text.
  auto str = [](lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const std::string& s, lxw_format* fmt) {
    worksheet_write_string(ws, r, c, s.c_str(), fmt);
  };

  lxw_worksheet* items = workbook_add_worksheet(wb, "Items");
  headerRow(items, {"item", "key", "n", "p", "r_it", "r_ir", "alpha_if_deleted", "sig", "omit", "flags", "decision"}, f.header);
  // Widens column 9 (flags) to 40 so the flag text is readable.
  worksheet_set_column(items, 9, 9, 40, nullptr);
  lxw_row_t row = 1;
  for (const auto& it : a.items) {
    // Any nonzero flag bit highlights the whole row, in number, whole and text cells alike.
    const bool flagged = it.flags != 0;
    lxw_format* num = flagged ? f.flaggedNumber : f.number;
    lxw_format* whole = flagged ? f.flaggedWhole : f.whole;
    lxw_format* text = flagged ? f.flaggedText : f.text;
    worksheet_write_number(items, row, 0, it.item, whole);
    str(items, row, 1, it.key, text);
    worksheet_write_number(items, row, 2, it.n, whole);
    worksheet_write_number(items, row, 3, it.p, num);
    worksheet_write_number(items, row, 4, it.rIt, num);
    worksheet_write_number(items, row, 5, it.rIr, num);
    worksheet_write_number(items, row, 6, it.alphaIfDeleted, num);
    str(items, row, 7, it.sig, text);
    worksheet_write_number(items, row, 8, it.omit, num);
    str(items, row, 9, flagText(it.flags), text);
    str(items, row, 10, it.decision, text);
    ++row;
  }

  // The Decisions sheet exists only when there are decisions, so the workbook has no empty sheet
  // for it.
  if (!a.decisions.empty()) {
    lxw_worksheet* regrade = workbook_add_worksheet(wb, "Decisions");
    headerRow(regrade, {"question", "decision", "date", "reason"}, f.header);
    worksheet_set_column(regrade, 1, 1, 24, nullptr);
    worksheet_set_column(regrade, 3, 3, 48, nullptr);
    lxw_row_t at = 1;
    for (const auto& d : a.decisions) {
      worksheet_write_number(regrade, at, 0, d.question, f.whole);
      str(regrade, at, 1, decisionText(d), f.text);
      str(regrade, at, 2, d.date, f.text);
      str(regrade, at, 3, d.reason, f.text);
      ++at;
    }
  }

  lxw_worksheet* opts = workbook_add_worksheet(wb, "Options");
  headerRow(opts, {"item", "option", "is_key", "n", "p", "p_upper", "p_lower", "r_pb", "g1", "g2", "g3", "g4", "g5"},
            f.header);
  row = 1;
  // One row per option of every item, items in order, so `row` keeps growing across items.
  for (const auto& it : a.items)
    for (const auto& o : it.options) {
      // Only a wrong letter can beat the key: blanks, several marks and others are no options.
      const bool flagged = (it.flags & kKeyBeaten) && !o.isKey && o.option.size() == 1;
      lxw_format* num = flagged ? f.flaggedNumber : f.number;
      lxw_format* whole = flagged ? f.flaggedWhole : f.whole;
      worksheet_write_number(opts, row, 0, it.item, whole);
      str(opts, row, 1, o.option, flagged ? f.flaggedText : f.text);
      worksheet_write_number(opts, row, 2, o.isKey ? 1 : 0, whole);
      worksheet_write_number(opts, row, 3, o.count, whole);
      worksheet_write_number(opts, row, 4, o.p, num);
      worksheet_write_number(opts, row, 5, o.pUpper, num);
      worksheet_write_number(opts, row, 6, o.pLower, num);
      worksheet_write_number(opts, row, 7, o.rPb, num);
      // Reads `groups[0]` to `groups[4]`, so each option must hold at least five group values.
      for (lxw_col_t g = 0; g < 5; ++g) worksheet_write_number(opts, row, 8 + g, o.groups[g], num);
      ++row;
    }

  lxw_worksheet* students = workbook_add_worksheet(wb, "Students");
  std::vector<std::string> names{"id", "version", "answered", "raw", "max", "percent", "grade"};
  if (a.sixStages())
    for (int s = 1; s <= 5; ++s) names.push_back("percent_s" + std::to_string(s));
  // Topic columns start after the fixed and stage columns. Example: with six stages, 7 + 5 = 12,
  // so the first topic goes in column 12; without them it goes in column 7.
  const lxw_col_t firstTopic = static_cast<lxw_col_t>(names.size());
  for (const auto& t : a.topics) names.push_back("topic:" + t.name);
  headerRow(students, names, f.header);
  row = 1;
  for (const auto& s : a.students) {
    if (row > kMaxRow) break;
    str(students, row, 0, s.id, f.text);
    // The version index becomes a letter: 0 gives "A", 2 gives "C".
    str(students, row, 1, std::string(1, static_cast<char>('A' + s.version)), f.text);
    worksheet_write_number(students, row, 2, s.answered, f.whole);
    worksheet_write_number(students, row, 3, s.raw, nullptr);
    worksheet_write_number(students, row, 4, a.test.k, f.whole);
    // Example: k = 40 and raw = 30 give 75.00. When k is 0 the percent is written as 0 instead of
    // dividing.
    worksheet_write_number(students, row, 5, a.test.k > 0 ? static_cast<double>(s.raw) / a.test.k * 100.0 : 0.0,
                           f.percent);
    str(students, row, 6, a.gradeNames[s.grade], f.text);
    // A stage or topic percent that is NaN is skipped, leaving its cell empty rather than writing
    // a number.
    if (a.sixStages())
      for (lxw_col_t st = 0; st < 5; ++st)
        if (!std::isnan(s.stagePercent[st])) worksheet_write_number(students, row, 7 + st, s.stagePercent[st], f.percent);
    for (std::size_t t = 0; t < s.topicPercent.size(); ++t)
      if (!std::isnan(s.topicPercent[t]))
        worksheet_write_number(students, row, static_cast<lxw_col_t>(firstTopic + t), s.topicPercent[t], f.percent);
    ++row;
  }

  if (!a.topics.empty()) {
    lxw_worksheet* topics = workbook_add_worksheet(wb, "Topics");
    headerRow(topics, {"topic", "items", "mean_percent", "reliability"}, f.header);
    row = 1;
    for (const auto& t : a.topics) {
      str(topics, row, 0, t.name, f.text);
      str(topics, row, 1, topicItemsText(t), f.text);
      worksheet_write_number(topics, row, 2, t.meanPercent, f.percent);
      // A topic without a reliability leaves column 3 empty.
      if (t.reliability) worksheet_write_number(topics, row, 3, *t.reliability, f.number);
      ++row;
    }
  }

  lxw_worksheet* test = workbook_add_worksheet(wb, "Test");
  headerRow(test, {"statistic", "value"}, f.header);
  worksheet_set_column(test, 0, 0, 22, nullptr);
  struct Line {
    const char* name;
    std::optional<double> value;
  };
  // An empty optional leaves the value cell blank; only the statistic's name is written.
  const Line lines[] = {{"N", a.test.n},
                        {"k", a.test.k},
                        {"mean", a.test.mean},
                        {"SD", a.test.sd},
                        {a.reliabilityName(), a.test.reliability},
                        {"CI 95% lower", a.test.ciLower},
                        {"CI 95% upper", a.test.ciUpper},
                        {"SEM", a.test.sem}};
  row = 1;
  for (const auto& line : lines) {
    str(test, row, 0, line.name, f.text);
    // The first two lines, N and k, sit in rows 1 and 2 and are counts, so they get the
    // whole-number format. The rest get four decimals.
    if (line.value) worksheet_write_number(test, row, 1, *line.value, row <= 2 ? f.whole : f.number);
    ++row;
  }

  // Each psychometric table gets its own sheet. A cell with no text and no number stays empty, and
  // an empty row still advances `r`, leaving a blank line.
  for (const auto& table : psychometricTables(a)) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, table.sheet);
    headerRow(ws, table.header, f.header);
    lxw_row_t r = 1;
    for (const auto& cells : table.rows) {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        const TableCell& cell = cells[c];
        const auto col = static_cast<lxw_col_t>(c);
        if (!cell.text.empty()) str(ws, r, col, cell.text, f.text);
        else if (cell.number) worksheet_write_number(ws, r, col, *cell.number, cell.decimals == 0 ? f.whole : f.number);
      }
      ++r;
    }
  }

  // Closing writes the file to disk. Its status alone decides the result: the library's message on
  // failure, "" on success.
  const lxw_error error = workbook_close(wb);
  if (error != LXW_NO_ERROR) return lxw_strerror(error);
  return "";
}

}  // namespace veltrane
