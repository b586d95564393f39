#include "input/roster.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/csv_text.h"
#include "core/replace_file.h"
#include "core/text.h"
#include "core/encoding.h"
#include "core/memory_advice.h"
#include "input/import_csv.h"

namespace veltrane {

namespace {

[[noreturn]] void refuse(const std::string& shownName, int line, const std::string& what) {
  throw RosterError{shownName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what};
}

// `bytes` as UTF-8, or a refusal naming the line of the first byte that is
// neither UTF-8 nor Windows-1252.
std::string toUtf8(std::string_view bytes, const std::string& shownName, bool& converted) {
  StrictUtf8 text = strictTextAsUtf8(bytes);
  if (text.badOffset != std::string_view::npos) {
    const unsigned char c = static_cast<unsigned char>(bytes[text.badOffset]);
    static const char* const kHex = "0123456789ABCDEF";
    const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.badOffset), '\n'));
    refuse(shownName, line,
           std::string("expected UTF-8 or Windows-1252 text, found byte 0x") + kHex[c >> 4] + kHex[c & 15] +
               " (save the file as CSV UTF-8)");
  }
  converted = text.converted;
  return std::move(text.text);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

int Roster::column(std::string_view name) const {
  const std::string wanted = lower(trimSpace(name));
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (lower(trimSpace(columns[i])) == wanted) return static_cast<int>(i);
  return -1;
}

const RosterRow* Roster::find(std::string_view id) const {
  const int c = column("id");
  if (c < 0) return nullptr;
  const std::string wanted = trimSpace(id);
  if (wanted.empty()) return nullptr;
  for (const auto& row : rows)
    if (trimSpace(row.cells[static_cast<std::size_t>(c)]) == wanted) return &row;
  return nullptr;
}

RosterRow* Roster::find(std::string_view id) {
  return const_cast<RosterRow*>(static_cast<const Roster*>(this)->find(id));
}

std::string Roster::cell(const RosterRow& row, std::string_view name) const {
  const int c = column(name);
  if (c < 0 || static_cast<std::size_t>(c) >= row.cells.size()) return "";
  return row.cells[static_cast<std::size_t>(c)];
}

std::string Roster::displayName(const RosterRow& row) const {
  std::string name = trimSpace(cell(row, "name"));
  if (!name.empty()) return name;
  std::string first = trimSpace(cell(row, "first_name"));
  std::string last = trimSpace(cell(row, "last_name"));
  if (first.empty()) return last;
  if (last.empty()) return first;
  return first + " " + last;
}

void Roster::set(RosterRow& row, std::string_view name, std::string value) {
  int c = column(name);
  if (c < 0) {
    columns.emplace_back(name);
    for (auto& r : rows) r.cells.resize(columns.size());
    c = static_cast<int>(columns.size()) - 1;
  }
  row.cells.resize(columns.size());
  row.cells[static_cast<std::size_t>(c)] = std::move(value);
}

RosterRow& Roster::add(std::string_view id) {
  if (column("id") < 0) columns.insert(columns.begin(), "id");
  RosterRow row;
  row.cells.resize(columns.size());
  row.cells[static_cast<std::size_t>(column("id"))] = trimSpace(id);
  rows.push_back(std::move(row));
  return rows.back();
}

namespace {

std::string_view trimmedView(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const auto begin = s.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(ws) - begin + 1);
}

int columnIn(const std::vector<std::string>& columns, std::string_view name) {
  const std::string wanted = lower(trimSpace(name));
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (lower(trimSpace(columns[i])) == wanted) return static_cast<int>(i);
  return -1;
}

// Rows by trimmed ID: open addressing with linear probing over a
// power-of-two table at most half full. A node per ID (std::unordered_map)
// costs more than parsing the row it comes from. A slot holds the ID's view
// and the upper half of its hash, so a probe reads the text (a cache miss)
// only when the hashes agree; the table asks for huge pages, as a lookup in
// a district's roster otherwise misses the TLB as well.
class IdIndex {
 public:
  void reserve(std::size_t rows) {
    std::size_t size = 16;
    while (size < 2 * rows) size *= 2;
    slots_.clear();
    slots_.reserve(size);
    prepareLargeBuffer(slots_.data(), size * sizeof(Slot));
    slots_.assign(size, Slot{});
  }
  // Records `id` for row size() and returns -1, or returns the row that
  // already has it (recording nothing).
  int insert(std::string_view id) {
    if (2 * (rows_ + 1) > slots_.size()) grow();
    const std::size_t hash = hashOf(id);
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at].row >= 0; at = (at + 1) & (slots_.size() - 1))
      if (slots_[at].tag == tagOf(hash) && slots_[at].id == id) return slots_[at].row;
    slots_[at] = Slot{id, tagOf(hash), static_cast<int>(rows_++)};
    return -1;
  }
  int find(std::string_view id) const { return find(id, hashOf(id)); }
  int find(std::string_view id, std::size_t hash) const {
    if (slots_.empty()) return -1;
    for (std::size_t at = hash & (slots_.size() - 1); slots_[at].row >= 0; at = (at + 1) & (slots_.size() - 1))
      if (slots_[at].tag == tagOf(hash) && slots_[at].id == id) return slots_[at].row;
    return -1;
  }
  // For a find of `hash` soon: the slot it starts at, brought into the cache.
  void prefetchSlot(std::size_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // The same a little later: the ID text and the row the first slot points
  // to (null when the slot is empty). Returns that row.
  int firstRow(std::size_t hash) const {
    if (slots_.empty()) return -1;
    const Slot& slot = slots_[hash & (slots_.size() - 1)];
    if (slot.row >= 0) __builtin_prefetch(slot.id.data());
    return slot.row;
  }
  static std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }
  std::size_t size() const { return rows_; }

 private:
  struct Slot {
    std::string_view id;
    std::uint32_t tag = 0;
    int row = -1;  // -1: empty
  };
  static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32); }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    reserve(std::max<std::size_t>(16, 2 * rows_));
    for (const Slot& s : old) {
      if (s.row < 0) continue;
      std::size_t at = hashOf(s.id) & (slots_.size() - 1);
      while (slots_[at].row >= 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t rows_ = 0;
};

// Calls each(line, fields) for every record of `text` that is not empty,
// with the record's first line and its fields as views into `text`. Quoted
// fields are unescaped in place (a doubled quote becomes one, a line end
// inside quotes one LF), which never lengthens them. The rules and refusals
// are those of import::readRecords, which copies every field.
template <typename F>
void scanRecords(std::string& text, std::size_t from, char delimiter, const std::string& shownName, F each) {
  char* const base = text.data();
  const std::size_t size = text.size();
  auto lineEndAt = [&](std::size_t at) -> std::size_t {  // length of a line end at `at`, 0 when none
    if (base[at] == '\n') return 1;
    if (base[at] == '\r') return at + 1 < size && base[at + 1] == '\n' ? 2 : 1;
    return 0;
  };
  auto binary = [&](int line) { refuse(shownName, line, "expected text, found binary data (a NUL byte)"); };
  std::vector<std::string_view> fields;
  std::size_t i = from;
  int line = 1;
  while (i < size) {
    const int recordLine = line;
    fields.clear();
    for (;;) {
      std::size_t begin = i, end = i;
      if (i < size && base[i] == '"') {
        const int quoteLine = line;
        begin = end = ++i;
        for (;;) {
          if (i >= size) refuse(shownName, quoteLine, "expected a closing quote for the field opened here");
          const char q = base[i];
          if (q == '\0') binary(line);
          if (q == '"') {
            ++i;
            if (i < size && base[i] == '"') {
              base[end++] = '"';
              ++i;
              continue;
            }
            break;
          }
          if (const std::size_t n = lineEndAt(i)) {
            base[end++] = '\n';
            i += n;
            ++line;
            continue;
          }
          base[end++] = q;
          ++i;
        }
        if (i < size && base[i] != delimiter && lineEndAt(i) == 0)
          refuse(shownName, line,
                 std::string("expected a delimiter or the line end after a closing quote, found '") + base[i] + "'");
      } else {
        for (; i < size; ++i) {
          const char c = base[i];
          if (c == delimiter || c == '\n' || c == '\r') break;
          if (c == '\0') binary(line);
        }
        end = i;
      }
      fields.emplace_back(base + begin, end - begin);
      if (i < size && base[i] == delimiter) {
        ++i;
        continue;
      }
      break;
    }
    if (i < size) {
      i += lineEndAt(i);
      ++line;
    }
    if (fields.size() != 1 || !fields[0].empty()) each(recordLine, fields);
  }
}

// Checks the roster in `text` (UTF-8, byte-order mark included) and calls
// header(columns) once, then row(line, cells) for each row with something
// in it, its cells filled to the header's width with empty views. Views
// last as long as `text`. A refusal of the text itself (a quote never
// closed, a NUL byte) comes before one of the header or a row, and the first
// of those wins, as when the whole file is read first. Returns the IDs.
template <typename Header, typename Row>
IdIndex walkRoster(std::string& text, const std::string& shownName, Header header, Row row) {
  const std::size_t from = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const char delimiter = import::guessDelimiter(text);
  IdIndex ids;
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  ids.reserve(lines);
  std::vector<int> lineOf;  // by row, for a duplicate's message
  lineOf.reserve(lines);
  prepareLargeBuffer(lineOf.data(), lines * sizeof(int));
  std::vector<std::string> columns;
  std::optional<std::string> problem;  // the first, thrown once the text is known to be well-formed
  bool headerSeen = false;
  std::size_t width = 0;
  int idColumn = -1;
  std::vector<std::string_view> cells;
  auto fail = [&](int line, const std::string& what) {
    problem = shownName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what;
  };
  scanRecords(text, from, delimiter, shownName, [&](int line, const std::vector<std::string_view>& fields) {
    if (problem) return;
    if (!headerSeen) {
      headerSeen = true;
      columns.assign(fields.begin(), fields.end());
      width = columns.size();
      idColumn = columnIn(columns, "id");
      if (idColumn < 0) {
        std::string names;
        for (const auto& c : columns) names += (names.empty() ? "" : ",") + c;
        return fail(line, "expected a column \"id\" in the header, found \"" + import::shortened(names, 60) + "\"");
      }
      for (std::size_t i = 0; i < width; ++i)
        for (std::size_t j = 0; j < i; ++j)
          if (lower(trimSpace(columns[i])) == lower(trimSpace(columns[j])) && !trimSpace(columns[i]).empty())
            return fail(line, "column \"" + trimSpace(columns[i]) + "\" appears twice");
      header(columns);
      return;
    }
    if (fields.size() > width)
      return fail(line, "expected at most " + std::to_string(width) + " fields as in the header, found " +
                            std::to_string(fields.size()));
    if (std::all_of(fields.begin(), fields.end(), [](std::string_view f) { return trimmedView(f).empty(); })) return;
    cells.assign(fields.begin(), fields.end());
    cells.resize(width);
    const std::string_view id = trimmedView(cells[static_cast<std::size_t>(idColumn)]);
    if (id.empty()) return fail(line, "expected an ID in column \"id\", found an empty field");
    if (const int first = ids.insert(id); first >= 0)
      return fail(line, "duplicate ID \"" + import::shortened(id) + "\", also on line " +
                            std::to_string(lineOf[static_cast<std::size_t>(first)]));
    lineOf.push_back(line);
    row(line, cells);
  });
  if (!headerSeen) refuse(shownName, 0, "expected a header row with a column \"id\", found an empty file");
  if (problem) throw RosterError{*problem};
  return ids;
}

}  // namespace

Roster parseRoster(std::string_view bytes, const std::string& shownName) {
  Roster roster;
  roster.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  bool converted = false;
  std::string text = toUtf8(bytes, shownName, converted);
  if (converted) roster.byteOrderMark = true;
  walkRoster(
      text, shownName, [&](const std::vector<std::string>& columns) { roster.columns = columns; },
      [&](int line, const std::vector<std::string_view>& cells) {
        roster.rows.push_back(RosterRow{line, std::vector<std::string>(cells.begin(), cells.end())});
      });
  return roster;
}

struct RosterLookup::Data {
  std::string text;                         // the file as UTF-8 (quoted cells unescaped in place)
  IdIndex ids;                              // row by trimmed ID
  std::size_t wanted = 0;                   // columns asked for
  std::vector<std::string_view> cells;      // row after row, `wanted` cells each
};

RosterLookup::RosterLookup() = default;
RosterLookup::RosterLookup(RosterLookup&&) noexcept = default;
RosterLookup& RosterLookup::operator=(RosterLookup&&) noexcept = default;
RosterLookup::~RosterLookup() = default;

int RosterLookup::column(std::string_view name) const { return columnIn(columns, name); }

std::optional<std::string_view> RosterLookup::cell(std::string_view id, std::size_t w) const {
  if (!data_ || w >= data_->wanted) return std::nullopt;
  const int row = data_->ids.find(trimmedView(id));
  if (row < 0) return std::nullopt;
  return data_->cells[static_cast<std::size_t>(row) * data_->wanted + w];
}

std::vector<std::optional<std::string_view>> RosterLookup::cells(const std::vector<std::string>& ids,
                                                                  std::size_t w) const {
  std::vector<std::optional<std::string_view>> out(ids.size());
  if (!data_ || w >= data_->wanted) return out;
  const Data& d = *data_;
  // Three stages, kStep IDs apart: hash and fetch the slot; fetch the ID's
  // text and the row's cells; look up. Each ID's misses overlap those of
  // the IDs around it instead of following one another.
  constexpr std::size_t kStep = 8, kLag = 2 * kStep, kRing = 32;  // kRing > kLag: a hash lives until its lookup
  std::array<std::size_t, kRing> hashes{};
  const std::size_t n = ids.size();
  for (std::size_t i = 0; i < n + kLag; ++i) {
    if (i < n) {
      hashes[i % kRing] = IdIndex::hashOf(trimmedView(ids[i]));
      d.ids.prefetchSlot(hashes[i % kRing]);
    }
    if (i >= kStep && i - kStep < n) {
      const int row = d.ids.firstRow(hashes[(i - kStep) % kRing]);
      if (row >= 0) __builtin_prefetch(&d.cells[static_cast<std::size_t>(row) * d.wanted + w]);
    }
    if (i >= kLag) {
      const std::size_t j = i - kLag;
      const int row = d.ids.find(trimmedView(ids[j]), hashes[j % kRing]);
      if (row >= 0) out[j] = d.cells[static_cast<std::size_t>(row) * d.wanted + w];
    }
  }
  return out;
}

std::size_t RosterLookup::rowCount() const { return data_ ? data_->ids.size() : 0; }

RosterLookup parseRosterLookup(std::string_view bytes, const std::string& shownName,
                               const std::vector<std::string>& wanted) {
  return RosterLookup::fromText(std::string(bytes), shownName, wanted);
}

RosterLookup RosterLookup::fromText(std::string text, const std::string& shownName, const std::vector<std::string>& wanted) {
  RosterLookup lookup;
  lookup.data_ = std::make_unique<RosterLookup::Data>();
  RosterLookup::Data& d = *lookup.data_;
  bool converted = false;
  d.text = isValidUtf8(text) ? std::move(text) : toUtf8(text, shownName, converted);
  d.wanted = wanted.size();
  // About one row a line: reserved (and on huge pages) before the first row.
  d.cells.reserve(wanted.size() * (static_cast<std::size_t>(std::count(d.text.begin(), d.text.end(), '\n')) + 1));
  prepareLargeBuffer(d.cells.data(), d.cells.capacity() * sizeof(std::string_view));
  std::vector<int> at;  // the cell of each wanted column, -1 when absent
  d.ids = walkRoster(
      d.text, shownName,
      [&](const std::vector<std::string>& columns) {
        lookup.columns = columns;
        for (const auto& name : wanted) at.push_back(columnIn(columns, name));
      },
      [&](int, const std::vector<std::string_view>& cells) {
        for (int c : at) d.cells.push_back(c < 0 ? std::string_view() : cells[static_cast<std::size_t>(c)]);
      });
  return lookup;
}

RosterLookup rosterLookup(const Roster& roster, const std::vector<std::string>& wanted) {
  RosterLookup lookup;
  lookup.data_ = std::make_unique<RosterLookup::Data>();
  RosterLookup::Data& d = *lookup.data_;
  lookup.columns = roster.columns;
  d.wanted = wanted.size();
  const int idColumn = roster.column("id");
  std::vector<int> at;
  for (const auto& name : wanted) at.push_back(roster.column(name));
  d.ids.reserve(roster.rows.size());
  for (const RosterRow& row : roster.rows) {
    auto cellAt = [&](int c) {
      return c >= 0 && static_cast<std::size_t>(c) < row.cells.size() ? std::string_view(row.cells[static_cast<std::size_t>(c)])
                                                                    : std::string_view();
    };
    const std::string_view id = trimmedView(cellAt(idColumn));
    // A roster changed since it was read may hold a row without an ID or a
    // second one with the same ID: the first row of an ID counts, as in find.
    if (id.empty() || d.ids.insert(id) >= 0) continue;
    for (int c : at) d.cells.push_back(cellAt(c));
  }
  return lookup;
}

namespace {

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) refuse(path.string(), 0, "cannot be read");
  const std::streamoff size = in.tellg();
  std::string bytes;
  if (size > 0) {
    bytes.reserve(static_cast<std::size_t>(size));
    prepareLargeBuffer(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) refuse(path.string(), 0, "cannot be read");
  return bytes;
}

}  // namespace

std::optional<RosterLookup> readRosterLookupFor(const std::filesystem::path& appFolder,
                                                const std::optional<std::filesystem::path>& override,
                                                const std::vector<std::string>& wanted) {
  const std::filesystem::path path = rosterPath(appFolder, override);
  std::error_code ec;
  if (!override && !std::filesystem::exists(path, ec)) return std::nullopt;
  return RosterLookup::fromText(readFileBytes(path), path.filename().string(), wanted);
}

Roster readRoster(const std::filesystem::path& path) {
  return parseRoster(readFileBytes(path), path.filename().string());
}

std::optional<Roster> readRosterIfPresent(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  return readRoster(path);
}

std::string rosterText(const Roster& roster) {
  std::string out = roster.byteOrderMark ? "\xEF\xBB\xBF" : "";
  auto line = [&](const std::vector<std::string>& cells, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      if (i > 0) out += ',';
      if (i < cells.size()) out += csvText(cells[i]);
    }
    out += kCrLf;
  };
  line(roster.columns, roster.columns.size());
  for (const auto& row : roster.rows) line(row.cells, roster.columns.size());
  return out;
}

void writeRoster(const Roster& roster, const std::filesystem::path& path) {
  const ReplaceOutcome outcome = replaceFile(path, rosterText(roster), workingNameFor(path));
  if (!outcome)
    refuse(path.string(), 0,
           outcome.failed == ReplaceOutcome::Failed::Rename ? "cannot be replaced: " + outcome.error.message()
                                                             : std::string("cannot be written"));
}

std::filesystem::path rosterPath(const std::filesystem::path& appFolder,
                                 const std::optional<std::filesystem::path>& override) {
  if (override) return *override;
  return appFolder / "roster.csv";
}

std::vector<std::string> mergeIntoRoster(Roster& roster, const std::vector<RosterEntry>& entries) {
  std::vector<std::string> changes;
  for (const auto& entry : entries) {
    const std::string id = trimSpace(entry.id);
    if (id.empty()) continue;
    const std::pair<const char*, const std::string*> fields[] = {
        {"name", &entry.name},   {"first_name", &entry.firstName}, {"last_name", &entry.lastName},
        {"email", &entry.email}, {"section", &entry.section},      {"sis_id", &entry.sisId},
        {"canvas_id", &entry.canvasId}};
    RosterRow* row = roster.find(id);
    if (!row) {
      RosterRow& added = roster.add(id);
      for (const auto& [column, value] : fields)
        if (!trimSpace(*value).empty()) roster.set(added, column, trimSpace(*value));
      const std::string name = roster.displayName(added);
      changes.push_back("added " + id + (name.empty() ? "" : " (" + name + ")"));
      continue;
    }
    std::string updated;
    for (const auto& [column, value] : fields) {
      const std::string v = trimSpace(*value);
      if (v.empty() || trimSpace(roster.cell(*row, column)) == v) continue;
      roster.set(*row, column, v);
      updated += (updated.empty() ? "" : ", ") + std::string(column);
    }
    if (!updated.empty()) changes.push_back("updated " + id + ": " + updated);
  }
  return changes;
}

std::vector<std::string> mergeIntoRosterFile(const std::filesystem::path& path, const std::vector<RosterEntry>& entries) {
  if (entries.empty()) return {};
  const std::string shown = path.filename().string();
  try {
    std::optional<Roster> roster = readRosterIfPresent(path);
    if (!roster) roster = emptyRoster();
    const std::vector<std::string> changes = mergeIntoRoster(*roster, entries);
    if (changes.empty()) return {};
    writeRoster(*roster, path);
    std::size_t added = 0;
    for (const auto& c : changes) added += startsWith(c, "added ") ? 1 : 0;
    const std::size_t updated = changes.size() - added;
    std::vector<std::string> messages{shown + ": " + std::to_string(added) + (added == 1 ? " student" : " students") +
                                      " added, " + std::to_string(updated) + " updated"};
    constexpr std::size_t kShown = 20;
    for (std::size_t i = 0; i < changes.size() && i < kShown; ++i) messages.push_back(shown + ": " + changes[i]);
    if (changes.size() > kShown)
      messages.push_back(shown + ": and " + std::to_string(changes.size() - kShown) + " more changes");
    return messages;
  } catch (const RosterError& e) {
    return {e.text + " (the roster is left as it was; the import's names are not in it)"};
  }
}

Roster emptyRoster() {
  Roster roster;
  roster.columns = {"id", "name", "email", "section"};
  return roster;
}

std::optional<Roster> readRosterFor(const std::filesystem::path& appFolder,
                                    const std::optional<std::filesystem::path>& override) {
  const std::filesystem::path path = rosterPath(appFolder, override);
  return override ? std::optional<Roster>(readRoster(path)) : readRosterIfPresent(path);
}

}  // namespace veltrane
