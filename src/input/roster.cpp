#include "input/roster.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "core/csv_text.h"
#include "core/replace_file.h"
#include "core/text.h"
#include "core/encoding.h"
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

Roster parseRoster(std::string_view bytes, const std::string& shownName) {
  Roster roster;
  roster.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  bool converted = false;
  const std::string text = toUtf8(bytes, shownName, converted);
  if (converted) roster.byteOrderMark = true;

  std::vector<import::CsvRecord> records;
  try {
    records = import::readRecords(text, import::guessDelimiter(text), shownName);
  } catch (const import::ImportError& e) {
    throw RosterError{e.text};
  }
  if (records.empty()) refuse(shownName, 0, "expected a header row with a column \"id\", found an empty file");
  roster.columns = records.front().fields;
  const int idColumn = roster.column("id");
  if (idColumn < 0) {
    std::string header;
    for (const auto& c : roster.columns) header += (header.empty() ? "" : ",") + c;
    refuse(shownName, records.front().line,
           "expected a column \"id\" in the header, found \"" + import::shortened(header, 60) + "\"");
  }
  for (std::size_t i = 0; i < roster.columns.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (lower(trimSpace(roster.columns[i])) == lower(trimSpace(roster.columns[j])) && !trimSpace(roster.columns[i]).empty())
        refuse(shownName, records.front().line, "column \"" + trimSpace(roster.columns[i]) + "\" appears twice");

  const std::size_t width = roster.columns.size();
  // A hash set: a district's roster has 100,000 rows.
  std::unordered_set<std::string> ids;
  ids.reserve(records.size());
  for (std::size_t r = 1; r < records.size(); ++r) {
    auto& record = records[r];
    if (record.fields.size() > width)
      refuse(shownName, record.line,
             "expected at most " + std::to_string(width) + " fields as in the header, found " +
                 std::to_string(record.fields.size()));
    bool anything = false;
    for (const auto& f : record.fields) anything = anything || !trimSpace(f).empty();
    if (!anything) continue;
    record.fields.resize(width);
    const std::string id = trimSpace(record.fields[static_cast<std::size_t>(idColumn)]);
    if (id.empty()) refuse(shownName, record.line, "expected an ID in column \"id\", found an empty field");
    if (!ids.insert(id).second) {
      int first = 0;
      for (const RosterRow& row : roster.rows)
        if (trimSpace(row.cells[static_cast<std::size_t>(idColumn)]) == id) first = row.line;
      refuse(shownName, record.line,
             "duplicate ID \"" + import::shortened(id) + "\", also on line " + std::to_string(first));
    }
    roster.rows.push_back(RosterRow{record.line, std::move(record.fields)});
  }
  return roster;
}

Roster readRoster(const std::filesystem::path& path) {
  const std::string shown = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(path.string(), 0, "cannot be read");
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) refuse(path.string(), 0, "cannot be read");
  return parseRoster(bytes, shown);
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
