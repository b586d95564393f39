// The item analysis as files beside the report: CSV tables, an XLSX
// workbook, a JSON document and a self-contained HTML report.
//
// Files, for a report name R (OptRel, OptDis, or the first answer file's
// stem for `veltrane stats`):
//   csv   R-items.csv, R-options.csv, R-students.csv, and R-topics.csv when
//         the analysis has topics (removed when it has none)
//   xlsx  R.xlsx
//   json  R.json
//   html  R.html
//   grades  G-grades.csv, G-moodle.csv, G-canvas.csv (report/grade_files.h)
//         for the grades name G (the first answer file's stem); not part of
//         "all". They never replace earlier ones: when any of the three is
//         taken, all three are numbered (G-grades-2.csv, ...). More than ten
//         students missing from the roster are listed in G-not-in-roster.csv
//         (numbered alike).
// Each file is written to a temporary name in the folder and renamed over
// the old one only when complete; a failure leaves the old file (or none)
// and is reported with the file's name and the reason.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/item_analysis.h"
#include "core/csv_text.h"
#include "input/roster.h"
#include "report/bank_history.h"

namespace veltrane {

enum ExportFormat : unsigned { kExportCsv = 1, kExportXlsx = 2, kExportJson = 4, kExportHtml = 8, kExportGrades = 16 };
// The item analysis files; the grade files are asked for by name.
inline constexpr unsigned kExportAll = kExportCsv | kExportXlsx | kExportJson | kExportHtml;

// "csv,json", "all", ...: a comma list of csv, xlsx, json, html, grades or all (case
// ignored, blanks around names allowed). Nullopt with `error` set for an
// empty list or an unknown name.
std::optional<unsigned> parseExportFormats(std::string_view text, std::string& error);

// The file names of `formats` for report name `reportName`, in the order
// above; the grade files as they are named when none is taken yet.
std::vector<std::string> exportFileNames(const std::string& reportName, unsigned formats);

struct ExportOutcome {
  std::vector<std::filesystem::path> written;
  std::vector<std::string> errors;  // "<file>: <reason>"
  std::vector<std::string> notes;   // what the files lack, such as students missing from the roster
  bool ok() const { return errors.empty(); }
};

// What the grade files need beyond the analysis.
struct ExportExtras {
  const Roster* roster = nullptr;  // none: the grade files carry IDs only
  std::string rosterName = "roster.csv";  // named in the note on missing students
  std::string testTitle;           // the LMS files' grade column; the report name when empty
  std::string gradesName;          // what the grade files are named after; the report name when empty
  // The items' past in the item bank (the HTML report charts it); empty:
  // the bank does not know the test.
  std::vector<ItemBankHistory> bankHistory;
  double failingRit = 0.10;        // the bank's "keeps failing" line
};

// Writes the files of `formats` into `folder` (which must exist).
ExportOutcome writeExports(const ItemAnalysis& analysis, unsigned formats, const std::filesystem::path& folder,
                           const std::string& reportName, const ExportExtras& extras = {});

// Deletes the item analysis files of `reportName` in `folder` whose format is
// not in `keep`, so that no export of an earlier run stands beside a new
// report. Grade files are the teacher's records and are never deleted.
// Returns the files that could not be deleted ("<file>: <reason>").
std::vector<std::string> removeExports(const std::filesystem::path& folder, const std::string& reportName,
                                       unsigned keep);

// --- The writers, for tests and the desktop -------------------------------

// CSV (RFC 4180, UTF-8, CR LF, "." decimals with 6 places).
void writeItemsCsv(const ItemAnalysis& a, std::ostream& out);
void writeOptionsCsv(const ItemAnalysis& a, std::ostream& out);
void writeStudentsCsv(const ItemAnalysis& a, std::ostream& out);
// topic,items,mean_percent,reliability; items as "1;4;7", reliability empty when it has none.
void writeTopicsCsv(const ItemAnalysis& a, std::ostream& out);
std::string topicItemsText(const TopicResult& t);
void writeJson(const ItemAnalysis& a, std::ostream& out);
void writeHtml(const ItemAnalysis& a, std::ostream& out, const ExportExtras& extras = {});
// XLSX needs a file: writes `path` directly. Empty on success, else the reason.
std::string writeXlsx(const ItemAnalysis& a, const std::filesystem::path& path);

// A number with six decimals and "." whatever the locale.
std::string csvNumber(double value);
// The same with `decimals` places (0..17), rounded; "" for a value that is not finite.
std::string decimalText(double value, int decimals);
// Appends decimalText(value, decimals) to `out` without a temporary string.
void appendDecimal(std::string& out, double value, int decimals);
// Text for HTML: & < > " ' escaped.
std::string htmlEscape(std::string_view text);

}  // namespace veltrane
