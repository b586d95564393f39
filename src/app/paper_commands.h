// Load Ans's "Scan Sheets..." and "Print Sheets...": the toolkit-free part.
// The reading and printing run in veltrane-paper (the window links no image
// library, and a damaged scan cannot take the window down); this side copies
// the scans into SCANS/<date time>/, runs the program through a PaperRunner,
// puts every doubtful reading in front of the teacher (ReviewSession, shown
// by ScanWindows) and runs it again with the decisions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program_starter.h"
#include "core/app_folder.h"
#include "core/ui.h"

namespace veltrane {

// Runs veltrane-paper and waits for it. The Qt runner keeps the window
// painting meanwhile and shows the progress lines as a bar with Cancel.
class PaperRunner {
public:
  struct Result {
    int status = -1;               // the exit status; -1: not started, crashed or cancelled
    std::vector<std::string> out;  // stdout lines that are no progress lines
    std::string err;               // stderr, or why it did not run
  };
  virtual ~PaperRunner() = default;
  virtual Result run(const std::filesystem::path& workingFolder, const std::vector<std::string>& arguments) = 0;
};

// A line of `scan --progress`: "pages N" (the total, first) or "page K" (the
// K-th page read). nullopt for any other line.
struct ProgressLine {
  bool total = false;
  int number = 0;
};
std::optional<ProgressLine> parseProgressLine(const std::string& line);

// The chooser's filter and what a folder offers: PDF, PNG, JPEG, TIFF, WebP and HEIC
// files by extension (case ignored), in name order; no subfolders.
std::string scanFileFilter();
std::vector<std::filesystem::path> scansInFolder(const std::filesystem::path& folder);

// One row of the review list as the review window shows it.
struct ReviewItem {
  std::string file;
  int page = 0;
  std::string id, question, reason, darkness;
  std::filesystem::path image;        // the row's picture; empty when none
  std::filesystem::path pagePicture;  // an ID row's whole page, beside its picture; empty when none
  std::string answer;                 // "" while undecided
  std::vector<std::string> options;   // the bubbles' letters, from the darkness column
  bool isId() const { return question.empty(); }
  bool isVersion() const { return question == "version"; }
  // A page that could not be read ("page1"): its ID and answers are typed,
  // or the sheet is left out.
  bool isPage() const { return question.rfind("page", 0) == 0; }
  bool typed() const { return isId() || isPage(); }
};

// The review list `veltrane-paper scan --review` wrote, read so that it can
// be written back with the answers and every other column as they were.
class ReviewList {
public:
  // nullopt with `problem` set for a file that is no review list.
  static std::optional<ReviewList> read(const std::filesystem::path& csv, std::string& problem);
  std::vector<ReviewItem>& items() { return items_; }
  const std::vector<ReviewItem>& items() const { return items_; }
  int pending() const;
  // Replaces the file whole; false when it cannot be written.
  bool write(const std::filesystem::path& csv) const;

private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;  // every field as read
  std::vector<ReviewItem> items_;               // rows_[i] shown as items_[i]
};

// The review window's model: one row at a time, decided by a button or key.
class ReviewSession {
public:
  // Starts at the first undecided row (or the first row).
  explicit ReviewSession(std::vector<ReviewItem>& items);

  int count() const { return static_cast<int>(items_.size()); }
  int position() const { return at_; }  // 0-based
  const ReviewItem& item() const { return items_[static_cast<std::size_t>(at_)]; }
  int pending() const;

  // The buttons of the current row, as answers: its letters, then "BLANK"
  // and "Z" (several) for a question. An ID is typed: no buttons; a page
  // not read is typed or left out ("OUT").
  std::vector<std::string> choices() const;
  // Keeps `answer` for the current row when it fits the row: one of
  // choices() (letters in either case), for an ID 1 to 9 letters or
  // digits, for a page its ID and answers (digits, letters, '-', spaces and
  // commas; the scan checks them against the sheet). Returns false and
  // keeps nothing otherwise.
  bool choose(const std::string& answer);
  // A key of the review window: a letter of the row's options chooses it,
  // Space chooses Blank, "Z" (not an option letter) chooses Several.
  // Returns whether the key chose something.
  bool key(char c);
  // Enter: to the next undecided row after this one (wrapping); once every
  // row is decided, to the following row (wrapping), so that Enter never
  // finishes the review. False when there is no other row to go to.
  bool next();
  bool previous();  // one row back; false at the first

private:
  std::vector<ReviewItem>& items_;
  int at_ = 0;
};

class ScanWindows {
public:
  virtual ~ScanWindows() = default;
  // The review window (modal). True when the teacher finished it, false when
  // closed or cancelled; the answers chosen so far stay in the session.
  virtual bool review(ReviewSession& session) = 0;
};

// "Scan Sheets...": asks for the answer file's name (offering the title the
// first scan's sheet carries, `veltrane-paper sheet-title`), copies `scans` into
// SCANS/`session`/ (a new folder; " 2", " 3"... added when it exists),
// reads them there, shows the review window while readings are left to
// review, and reads again with the decisions. The review list (review.csv)
// and the rows' pictures (rows/) stay beside the copies, so that a review
// can be redone: `earlier` names the review list of such a folder (scanned
// again), whose answers are shown in the review window as the first choice
// of the rows they name (file, page and question), to be kept or changed.
// Returns the answer files written (names in ANSWERS), empty when nothing
// was written; every other outcome is told by a message.
std::vector<std::string> scanSheets(const AppFolder& folder, Ui& ui, PaperRunner& runner, ScanWindows& windows,
                                    const std::vector<std::filesystem::path>& scans, const std::string& session,
                                    const std::filesystem::path& earlier = {});
// The session folder's name for now: "2026-12-14 09-30-05".
std::string scanSessionName();

// The desktop's opener of files and folders.
inline constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";

// Opens a PDF just written with `opener` (ProgramStarter::open). When no
// program takes it, says where the file is (under `title`) and offers to
// open its folder. Returns whether the file was opened.
bool openWritten(Ui& ui, ProgramStarter& starter, const std::string& title, const std::filesystem::path& file,
                 const std::string& opener = kDesktopOpener);

struct SheetRequest {
  int questions = 40;  // 1..200
  int choices = 5;     // 2..10
  std::string title;
  int idDigits = 9;    // 0..9 columns of the student ID
  bool letter = false; // US letter, else A4
};
// "Print Sheets...": writes RESULTS/<title>.pdf (a new name: "-2"... added
// rather than replacing a file) and opens it with `opener` (openWritten).
// Returns the PDF, or nullopt after a message saying why not.
std::optional<std::filesystem::path> printSheets(const AppFolder& folder, Ui& ui, PaperRunner& runner,
                                                 ProgramStarter& starter, const SheetRequest& request,
                                                 const std::string& opener = "/usr/bin/xdg-open");

}  // namespace veltrane
