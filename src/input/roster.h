// The class list: who is behind each answer-file ID. `roster.csv` in the
// program folder (or the file of `--roster`), a CSV a teacher keeps in a
// spreadsheet: a header row with a column `id` and any of `name`,
// `first_name`, `last_name`, `email`, `section`, plus further columns of the
// teacher's own, which are kept as they are and can serve as groups.
//
// Contract:
// - Column names are matched trimmed and without regard to case; the header
//   is kept as written. Cells are kept as written (UTF-8); IDs are compared
//   trimmed, as the answer files' IDs are.
// - Input is UTF-8 with or without a byte-order mark, or else Windows-1252
//   (converted to UTF-8). A file that is neither (invalid UTF-8 holding a
//   byte Windows-1252 leaves undefined: 0x81, 0x8D, 0x8F, 0x90, 0x9D) is
//   refused.
// - A row shorter than the header is filled with empty cells (spreadsheets
//   drop trailing empty cells); a longer one is refused. Rows with nothing
//   in them are skipped. A row with cells but no ID, and a second row with
//   the same ID, are refused.
// - Every refusal is a RosterError whose text is "<file>:<line>: <what>"
//   ("<file>: <what>" when no line applies).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct RosterError {
  std::string text;
};

struct RosterRow {
  int line = 0;                     // line in the file it came from; 0 for a row added since
  std::vector<std::string> cells;   // one per column of Roster::columns
};

struct Roster {
  std::vector<std::string> columns;  // the header as in the file
  std::vector<RosterRow> rows;       // file order
  bool byteOrderMark = false;        // written back with a BOM (also after a Windows-1252 read)

  // Index of a column (trimmed, any case), or -1.
  int column(std::string_view name) const;
  // The row of a trimmed ID, or null (a linear search: build a map for many lookups).
  const RosterRow* find(std::string_view id) const;
  RosterRow* find(std::string_view id);
  // A cell of `row` by column name; "" when the column is absent.
  std::string cell(const RosterRow& row, std::string_view name) const;
  // `name`, else `first_name last_name`, trimmed; "" when neither is there.
  std::string displayName(const RosterRow& row) const;

  // Sets a cell, adding the column at the end when it is missing.
  void set(RosterRow& row, std::string_view name, std::string value);
  // Appends a row for `id` (trimmed); the caller checks that it is new.
  RosterRow& add(std::string_view id);
};

// The roster in `bytes`; `shownName` starts every message. Throws RosterError.
Roster parseRoster(std::string_view bytes, const std::string& shownName);

// A few columns of a roster by student ID, for a command that only looks
// students up (the groups of a DIF comparison): read with parseRoster's
// checks and messages, but held as the file's text with the cells as views
// into it, and only the ID column and the wanted ones kept. Lookups go
// through a hash table, so 100,000 of them against a district's roster cost
// about as much as reading it.
class RosterLookup {
 public:
  RosterLookup();
  RosterLookup(RosterLookup&&) noexcept;
  RosterLookup& operator=(RosterLookup&&) noexcept;
  ~RosterLookup();

  std::vector<std::string> columns;  // the whole header, as in the file

  // Index of a column (trimmed, any case), or -1; as Roster::column.
  int column(std::string_view name) const;
  // The cell of wanted column `w` (its index in the list given when read;
  // "" when the roster lacks that column) in the row of `id` (compared
  // trimmed, as Roster::find); nullopt when no row has the ID.
  std::optional<std::string_view> cell(std::string_view id, std::size_t w) const;
  // cell(ids[i], w) for every ID, in order; a class's IDs are looked up
  // several at a time so that their cache misses overlap.
  std::vector<std::optional<std::string_view>> cells(const std::vector<std::string>& ids, std::size_t w) const;
  std::size_t rowCount() const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
  // The lookup of a roster's bytes, kept as they are when they are UTF-8.
  static RosterLookup fromText(std::string bytes, const std::string& shownName, const std::vector<std::string>& wanted);
  friend RosterLookup parseRosterLookup(std::string_view, const std::string&, const std::vector<std::string>&);
  friend RosterLookup rosterLookup(const Roster&, const std::vector<std::string>&);
  friend std::optional<RosterLookup> readRosterLookupFor(const std::filesystem::path&,
                                                         const std::optional<std::filesystem::path>&,
                                                         const std::vector<std::string>&);
};

// The lookup of `wanted` in the roster in `bytes`. Throws RosterError, with
// the messages of parseRoster.
RosterLookup parseRosterLookup(std::string_view bytes, const std::string& shownName,
                               const std::vector<std::string>& wanted);
// The same lookup over a roster already read; it refers to `roster`'s cells,
// so `roster` must outlive it.
RosterLookup rosterLookup(const Roster& roster, const std::vector<std::string>& wanted);
// As readRosterFor, reading only what a lookup of `wanted` needs.
std::optional<RosterLookup> readRosterLookupFor(const std::filesystem::path& appFolder,
                                                const std::optional<std::filesystem::path>& override,
                                                const std::vector<std::string>& wanted);
// Reads `path`. Throws RosterError (also when the file cannot be read).
Roster readRoster(const std::filesystem::path& path);
// Reads `path` when it exists; nullopt when it does not. Throws RosterError.
std::optional<Roster> readRosterIfPresent(const std::filesystem::path& path);

// The file's text: UTF-8 (a BOM when byteOrderMark), CR LF, RFC 4180
// quoting; a cell a spreadsheet would take for a formula gets a leading
// apostrophe, as the exports do.
std::string rosterText(const Roster& roster);
// Writes `roster` to a temporary name beside `path`, then renames it over
// `path`. Throws RosterError naming the file and the reason.
void writeRoster(const Roster& roster, const std::filesystem::path& path);

// `roster.csv` in the program folder, or `override` when one is given.
std::filesystem::path rosterPath(const std::filesystem::path& appFolder,
                                 const std::optional<std::filesystem::path>& override = std::nullopt);

// What an import knows about one student; empty fields are unknown.
struct RosterEntry {
  std::string id;
  std::string name, firstName, lastName, email, section;
  std::string sisId;     // kept in a column `sis_id`
  std::string canvasId;  // a learning platform's own user number, in `canvas_id`
};

// Adds the entries whose ID is new and fills or updates the known fields of
// those already there; never deletes a row or a column, never blanks a cell.
// Returns what changed, one line each ("added 123 (Ann Lee)",
// "updated 123: email"), in entry order.
std::vector<std::string> mergeIntoRoster(Roster& roster, const std::vector<RosterEntry>& entries);

// Merges `entries` into the roster file `path` (created when absent) and
// writes it back when anything changed. Never throws: a roster that cannot be
// read or written is left as it is and the messages say so. Messages start
// with the file name: a count line, then one line per change (the first 20).
std::vector<std::string> mergeIntoRosterFile(const std::filesystem::path& path, const std::vector<RosterEntry>& entries);

// The roster a command uses: `override` (which must exist) when given, else
// `roster.csv` in the program folder when it exists. Throws RosterError.
std::optional<Roster> readRosterFor(const std::filesystem::path& appFolder,
                                    const std::optional<std::filesystem::path>& override);

// A roster with the header `id,name,email,section` and no rows.
Roster emptyRoster();

}  // namespace veltrane
