/*
 * Builds and saves what the Students window edits, and runs the slips and stats commands for it.
 * The roster table is the roster file's rows followed by the answer files' IDs that the roster
 * lacks. Topic rows pair each question of one answer file with its topics. Roster and topic edits
 * are checked in full before anything is written, and checker messages are reworded to count the
 * table's rows. Slips and grades are made by calling the command functions with a command-line
 * style argument list, then reading back what they print with the program prefix and usage hint
 * stripped.
 */
#include "app/students_panel.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "core/csv_text.h"
#include "core/replace_file.h"
#include "app/stats_command.h"
#include "core/text.h"
#include "input/topics_file.h"
#include "run/stats_input.h"

namespace veltrane {

namespace {

// True when every cell from index `from` to the end is empty after trimming spaces; a `from` at or
// past the end gives true.
bool blank(const std::vector<std::string>& cells, std::size_t from) {
  for (std::size_t c = from; c < cells.size(); ++c)
    if (!trimSpace(cells[c]).empty()) return false;
  return true;
}

// "NAME:LINE: what" of a file written row by row under a header as "row LINE-1: what".
std::string asRow(const std::string& message, const std::string& shownName) {
  // Only messages that begin with "NAME:" are rewritten; any other message is returned as it is.
  const std::string prefix = shownName + ":";
  if (!startsWith(message, prefix)) return message;
  const std::size_t colon = message.find(':', prefix.size());
  if (colon == std::string::npos) return message;
  // A non-number between the colons makes std::stoi throw, and the message is then returned
  // unchanged.
  try {
    const int line = std::stoi(message.substr(prefix.size(), colon - prefix.size()));
    return "row " + std::to_string(line - 1) + message.substr(colon);
  } catch (const std::exception&) {
    return message;
  }
}

// A command's messages without their "veltrane: " prefix and usage hint, one a line.
std::string commandSaid(const std::string& err) {
  std::string said;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // Usage-hint lines are dropped whole, and the 10 characters of the "veltrane: " prefix are cut
    // from the lines that carry it.
    if (startsWith(line, "Try 'veltrane")) continue;
    if (startsWith(line, "veltrane: ")) line = line.substr(10);
    said += (said.empty() ? "" : "\n") + line;
  }
  return said;
}

}  // namespace

// On a RosterError the table carries only its file and `problem`. A missing roster file gives the
// empty roster's header and no rows. `known` marks where the file's rows end, and each later row
// is an ID taken from the answers.
RosterTable rosterTableFor(const AppFolder& folder, const std::vector<std::string>& answerFiles,
                           const OptionSettings& options) {
  RosterTable table;
  table.file = rosterPath(folder.root());
  Roster roster;
  try {
    const auto read = readRosterIfPresent(table.file);
    roster = read ? *read : emptyRoster();
  } catch (const RosterError& e) {
    table.problem = e.text;
    return table;
  }
  table.columns = roster.columns;
  table.byteOrderMark = roster.byteOrderMark;
  for (const auto& row : roster.rows) table.rows.push_back(row.cells);
  table.known = table.rows.size();
  // Without answer files there are no IDs to add, so the answers are not read.
  if (answerFiles.empty()) return table;
  std::vector<std::filesystem::path> files;
  for (const auto& name : answerFiles) files.push_back(folder.answers() / name);
  try {
    const ItemAnalysisInput input = readStatsInput(files, options, false);
    const int idColumn = roster.column("id");
    // IDs are trimmed before comparing, so " 12" and "12" count as the same student.
    for (const auto& raw : input.ids) {
      const std::string id = trimSpace(raw);
      // Blank IDs and IDs the roster already holds get no row.
      if (id.empty() || roster.find(id)) continue;
      // Only the rows appended here are searched, so an ID found in several answer files, or twice
      // in one, gets a single row.
      const bool listed = std::any_of(table.rows.begin() + static_cast<std::ptrdiff_t>(table.known), table.rows.end(),
                                      [&](const auto& r) { return r[static_cast<std::size_t>(idColumn)] == id; });
      if (listed) continue;
      // Each new row is as wide as the header and empty except for its ID in the "id" column.
      std::vector<std::string> row(table.columns.size());
      row[static_cast<std::size_t>(idColumn)] = id;
      table.rows.push_back(std::move(row));
    }
  } catch (const StatsInputError&) {
    // The answer files cannot be read: the roster alone is shown.
  }
  return table;
}

// Rebuilds a Roster from the table and validates it row by row, stopping at the first problem,
// before anything is written. An empty return means the file was written.
std::string saveRosterTable(const RosterTable& table) {
  Roster roster;
  roster.columns = table.columns;
  roster.byteOrderMark = table.byteOrderMark;
  const int idColumn = roster.column("id");
  // Without an "id" column nothing can be checked, so nothing is written.
  if (idColumn < 0) return "the roster has no column \"id\"";
  std::map<std::string, std::size_t> seen;  // ID -> its row, from 1
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<std::string> cells = table.rows[r];
    // Rows shorter than the header are padded with empty cells, and longer ones are cut to the
    // header's width.
    cells.resize(table.columns.size());
    const std::string id = trimSpace(cells[static_cast<std::size_t>(idColumn)]);
    const bool fromAnswers = r >= table.known;
    // `others` is the row without its ID cell. An appended row whose only filled cell is its ID is
    // dropped, so unnamed IDs are not saved.
    std::vector<std::string> others = cells;
    others.erase(others.begin() + idColumn);
    if (fromAnswers && blank(others, 0)) continue;  // an ID the teacher did not name
    // A row with every cell empty is skipped, whether it came from the file or was added in the
    // window.
    if (blank(cells, 0)) continue;                  // an empty new row
    // A row with content but a blank ID stops the save, and the message counts rows from 1.
    if (id.empty()) return "row " + std::to_string(r + 1) + ": expected an ID";
    // emplace fails for a repeated ID, and `it` then holds the row of its first use. Example: ID
    // "7" on rows 2 and 5 gives "row 5: duplicate ID "7", also on row 2".
    if (const auto [it, fresh] = seen.emplace(id, r + 1); !fresh)
      return "row " + std::to_string(r + 1) + ": duplicate ID \"" + id + "\", also on row " + std::to_string(it->second);
    // Cells are stored as entered; only the checks use the trimmed ID.
    roster.rows.push_back(RosterRow{0, std::move(cells)});
  }
  try {
    // A write failure's message is returned as the reason; an empty return means saved.
    writeRoster(roster, table.file);
  } catch (const RosterError& e) {
    return e.text;
  }
  return "";
}

// The limit of 1 << 30 lets every question number through when reading, so numbers beyond the test
// still show in the table.
std::vector<TopicRow> topicRowsFor(const AppFolder& folder, const std::string& answerFile,
                                   const OptionSettings& options, std::string& problem) {
  std::vector<TopicRow> rows;
  try {
    // Any question number is shown; saving checks them against the test.
    for (const auto& topic : readTopicsFor(folder.answers() / answerFile, 1 << 30))
      for (int item : topic.items) rows.push_back(TopicRow{std::to_string(item), topic.name});
  } catch (const TopicsFileError& e) {
    // When the topics file cannot be read, no rows come from it; the questions of the test are
    // still listed below.
    problem = e.text;
  }
  // Every question of the test, with its topics or one empty topic to fill.
  int itemCount = 0;
  try {
    itemCount = readStatsInput({folder.answers() / answerFile}, options, false).itemCount;
  } catch (const StatsInputError&) {
    // The answer file cannot be read: the topics file's rows alone.
  }
  // Adds one empty-topic row for each question 1..itemCount that has none. Example: with 3
  // questions and a file naming only question 2, rows for questions 1 and 3 are added.
  for (int item = 1; item <= itemCount; ++item) {
    const std::string name = std::to_string(item);
    if (std::none_of(rows.begin(), rows.end(), [&](const TopicRow& r) { return r.item == name; }))
      rows.push_back(TopicRow{name, ""});
  }
  // The stable sort orders rows by question number and keeps one question's topics in file order.
  // Every item here came from std::to_string, so std::stoi always parses it.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TopicRow& a, const TopicRow& b) { return std::stoi(a.item) < std::stoi(b.item); });
  return rows;
}

// The answer file's question count is needed to check item numbers; if the answer file cannot be
// read, its error is returned and nothing is written.
std::string saveTopicRows(const AppFolder& folder, const std::string& answerFile, const std::vector<TopicRow>& rows,
                          const OptionSettings& options) {
  const std::filesystem::path answers = folder.answers() / answerFile;
  int itemCount = 0;
  try {
    itemCount = readStatsInput({answers}, options, false).itemCount;
  } catch (const StatsInputError& e) {
    return e.what();
  }
  // Checked with every table row on its own line (empty ones are skipped
  // there too), so that a message's line is the table's row plus one.
  const std::filesystem::path target = topicsPathFor(answers);
  const std::string shown = target.filename().string();
  // `checked` and `text` both start with the header. `checked` is what gets validated; `text` is
  // what gets written.
  std::string checked = std::string("item,topic") + kCrLf, text = checked;
  for (const auto& r : rows) {
    // A question without a topic yet is no row of the file.
    if (trimSpace(r.topic).empty()) {
      checked += kCrLf;
      continue;
    }
    // Item and topic are trimmed and CSV-quoted as needed, so a topic holding a comma stays one
    // cell.
    const std::string line = csvText(trimSpace(r.item)) + "," + csvText(trimSpace(r.topic)) + kCrLf;
    checked += line;
    text += line;
  }
  try {
    // Only the check matters here: the parsed topics are not used, and a failure is returned with
    // its line number turned into a row number.
    parseTopics(checked, shown, itemCount);
  } catch (const TopicsFileError& e) {
    return asRow(e.text, shown);
  }
  // The file is replaced through a working name; if that fails nothing is reported beyond the file
  // name.
  if (!replaceFile(target, text, workingNameFor(target))) return shown + ": cannot be written";
  return "";
}

SlipsOutcome printSlips(const AppFolder& folder, const std::vector<std::string>& answerFiles,
                        const SlipPdfWriter& writer, int perPage) {
  // The arguments mirror a command line: folder, sheets per page, then the answer file names.
  std::vector<std::string> args{"--folder", folder.root().string(), "--per-page", std::to_string(perPage)};
  args.insert(args.end(), answerFiles.begin(), answerFiles.end());
  std::ostringstream out, err;
  const int status = slipsCommand(args, out, err, writer);
  SlipsOutcome outcome;
  outcome.messages = commandSaid(err.str());
  // On success the PDF path is the last line printed. Example: output "Wrote\nslips.pdf\n" loses
  // its trailing newline, and the text after the last remaining "\n" is "slips.pdf". A nonzero
  // status leaves `pdf` empty.
  if (status == 0) {
    std::string path = out.str();
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    const auto lastLine = path.rfind('\n');
    outcome.pdf = lastLine == std::string::npos ? path : path.substr(lastLine + 1);
  }
  return outcome;
}

// The command's status is not checked. The written files are read from its output, one path per
// non-empty line, so a failure shows as no files plus the messages.
GradesOutcome writeGrades(const AppFolder& folder, const std::vector<std::string>& answerFiles) {
  std::vector<std::string> args{"--folder", folder.root().string(), "--export", "grades"};
  args.insert(args.end(), answerFiles.begin(), answerFiles.end());
  std::ostringstream out, err;
  statsCommand(args, out, err);
  GradesOutcome outcome;
  outcome.messages = commandSaid(err.str());
  std::istringstream written(out.str());
  for (std::string line; std::getline(written, line);)
    if (!line.empty()) outcome.files.emplace_back(line);
  return outcome;
}

}  // namespace veltrane
