// From page readings to a class: pages gathered into sheets (one layout per
// run, pages of a sheet in order), the key sheet found by its ID, every
// doubtful mark and ID put on the review list, the teacher's decisions from
// a filled review list applied, and the answer file planned only when
// nothing is left to review (or the teacher forces it). Toolkit-free; the
// caller reads the files and writes what is planned.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/import_answer_file.h"
#include "paper/mark_reader.h"

namespace veltrane::paper {

// IDs a key sheet carries in its ID grid.
inline constexpr const char* kKeyId = "999000111";
inline constexpr const char* kKeyIdJudged = "999001111";

struct SheetRead {
  std::string file;  // as the teacher named it
  int page = 0;      // its first page in the file
  std::string id;    // the digits read, blanks as spaces, right-trimmed
  std::string version;
  std::vector<FieldReading> questions;  // q1..qN
  std::vector<FieldReading> idColumns;  // id1..idD
  std::optional<FieldReading> versionField;
};

struct ReviewRow {
  std::string file;
  int page = 0;
  std::string id;
  std::string question;  // "q7", "version", "" for an ID problem
  std::string reason;
  std::string darkness;  // "A=0.61 B=0.04 ..."
  std::string image;     // the picture of the row, relative to the list ("" = none)
  std::string answer;    // the teacher's decision; "" while pending
};

// The teacher's decisions: (file, page, question) -> answer.
using Decisions = std::map<std::tuple<std::string, int, std::string>, std::string>;

// A filled review list (the CSV --review writes). Throws PaperError naming
// `shown` and the line for a file that is no review list.
Decisions readDecisions(const std::string& text, const std::string& shown);

class SheetCollector {
 public:
  // Adds one page. A page that is no sheet is noted and skipped; a sheet of
  // another layout than the first, a page out of order and a sheet that
  // cannot be aligned throw PaperError naming the file and page.
  void addPage(const std::string& file, int page, const PageReading& reading);
  // Ends the run: throws PaperError when the last sheet lacks pages.
  void finish();

  const std::vector<SheetRead>& sheets() const { return sheets_; }
  std::vector<SheetRead>& sheets() { return sheets_; }  // for the marks judged at the end
  const std::vector<std::string>& notes() const { return notes_; }
  const std::optional<SheetDesign>& design() const { return design_; }

 private:
  std::optional<SheetDesign> design_;  // the layout of the first sheet read
  std::vector<SheetRead> sheets_;
  int expectedPage_ = 1;  // of the sheet being gathered; 1 = none open
  std::vector<std::string> notes_;
};

struct ScanOptions {
  std::string name;                      // the answer file's name stem
  std::optional<std::string> keyLetters; // --key: a key kept apart
  bool force = false;                    // write with uncertain marks as blanks
};

struct ScanPlan {
  std::vector<ReviewRow> review;        // every row, decided or not
  int pending = 0;                      // rows without a decision
  std::string readingsCsv;              // one row per student sheet
  std::optional<import::ImportPlan> answers;  // set when the files can be written
  std::vector<std::string> messages;    // what the teacher should know
  std::string refusal;                  // why nothing can be written ("" = none)
};

// REQUIRES: collector.finish() was called.
ScanPlan planScan(const SheetCollector& collector, const Decisions& decisions, const ScanOptions& options);

// The review list as CSV (header line first, CR LF line ends). The column
// `image` (before `answer`) is there only when some row has a picture.
std::string reviewCsv(const std::vector<ReviewRow>& rows);

}  // namespace veltrane::paper
