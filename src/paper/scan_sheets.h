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
  std::vector<FieldReading> numberFields;  // a form's numeric answers' digits, n1.1..
  // Pages of the sheet that could not be aligned. Their fields are here all
  // the same, Uncertain with kUnreadReason, until the teacher types them.
  struct Unread {
    int sheetPage = 0;  // 1 = the sheet's first page
    int filePage = 0;   // its page in the file
    std::string problem;
  };
  std::vector<Unread> unread;
};

// The reason of a field on a page that could not be read.
inline constexpr const char* kUnreadReason = "the page could not be read";

struct ReviewRow {
  std::string file;
  int page = 0;
  std::string id;
  std::string question;  // "q7", "version", "" for an ID problem, "page<N>" for a page not read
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
  // Adds one page. A page that is no sheet is noted and skipped; a page of
  // our sheets that cannot be aligned is kept as unread (its answers typed
  // in review, or the sheet left out); a sheet of another layout than the
  // first and a page out of order throw PaperError naming the file and page.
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
  // --key with a line "A: KEY" per version (what a test assembled in
  // versions comes with): each version's key; a version not in it has none.
  std::map<std::string, std::string> versionKeys;
  bool force = false;                    // write with uncertain marks as blanks
  // The questions' own names for the readings (a template's labels, "q21"
  // ...); empty: q1..qN. The answer file numbers them in order all the same.
  std::vector<std::string> questionLabels;
  // A form's numeric answers, for the readings only: each one's label and
  // how many digit fields it joins ("n<K>.<J>" in the sheet's numberFields).
  std::vector<std::pair<std::string, std::size_t>> numberLabels;
};

struct ScanPlan {
  std::vector<ReviewRow> review;        // every row, decided or not
  int pending = 0;                      // rows without a decision
  std::string readingsCsv;              // one row per student sheet
  std::optional<import::ImportPlan> answers;  // set when the files can be written
  std::vector<std::string> messages;    // what the teacher should know
  std::string refusal;                  // why nothing can be written ("" = none)
};

// The fields of a sheet's page `typed` gives in review, in layout order:
// the ID as digits, then the version letter, then the answers (a letter
// each, '-' blank, Z several marks), separated by spaces or commas; answers
// may be split into groups. "OUT" leaves the sheet out (an empty map).
// nullopt, with `problem` set, when the text does not fit the page.
std::optional<std::map<std::string, std::string>> parseTypedPage(const SheetDesign& design, int sheetPage,
                                                                 const std::string& typed, std::string& problem);

// REQUIRES: collector.finish() was called.
ScanPlan planScan(const SheetCollector& collector, const Decisions& decisions, const ScanOptions& options);

// The review list as CSV (header line first, CR LF line ends). The column
// `image` (before `answer`) is there only when some row has a picture.
std::string reviewCsv(const std::vector<ReviewRow>& rows);

}  // namespace veltrane::paper
