/*
 * Finds and reads the topics file of an answer file. topicsPathFor picks the path, readTopicsFor
 * reads the file's bytes when it exists, and parseTopics turns them into topics. Parsing converts
 * the text to UTF-8 and splits it into records with a delimiter guessed from the text. It then
 * finds the item and topic columns in the header, checks each row, and groups the items under
 * their topics in order of first appearance. Every refusal, including one from the CSV reader,
 * becomes a TopicsFileError.
 */
#include "input/topics_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>

#include "core/text.h"
#include "core/encoding.h"
#include "input/import_csv.h"

namespace veltrane {

namespace {

[[noreturn]] void refuse(const std::string& shownName, int line, const std::string& what) {
  throw TopicsFileError{shownName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what};
}

int columnOf(const std::vector<std::string>& header, std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (equalsNoCase(trimSpace(header[i]), name)) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::filesystem::path topicsPathFor(const std::filesystem::path& answerFile) {
  // Named as the index file is, by the name up to its first ".": so the
  // name holds no ".ANS" and no answer list takes it.
  const std::string file = answerFile.filename().string();
  // For "206A.v2.ANS" the name is "206A.topics.csv", since everything from the first dot on is
  // dropped.
  const std::string name = file.substr(0, file.find('.')) + ".topics.csv";
  // An answer file given without a folder is looked for in the current folder.
  const std::filesystem::path folder = answerFile.parent_path().empty() ? "." : answerFile.parent_path();
  std::error_code ec;
  // The folder is scanned for a name equal to the wanted one apart from case. If the folder cannot
  // be listed, the scan stops quietly and the path with the exact case is returned.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (equalsNoCase(it->path().filename().string(), name)) return it->path();
  return folder / name;
}

std::vector<TopicInput> parseTopics(std::string_view bytes, const std::string& shownName, int itemCount) {
  StrictUtf8 text = strictTextAsUtf8(bytes);
  if (text.badOffset != std::string_view::npos) {
    // The line of the first bad byte is one more than the count of newlines before it in the raw
    // bytes.
    const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.badOffset), '\n'));
    refuse(shownName, line, "expected UTF-8 or Windows-1252 text");
  }
  std::vector<import::CsvRecord> records;
  try {
    records = import::readRecords(text.text, import::guessDelimiter(text.text), shownName);
  } catch (const import::ImportError& e) {
    throw TopicsFileError{e.text};
  }
  // An empty file gives no topics rather than a missing-header refusal.
  if (records.empty()) return {};
  const auto& header = records.front().fields;
  const int itemColumn = columnOf(header, "item"), topicColumn = columnOf(header, "topic");
  if (itemColumn < 0 || topicColumn < 0)
    refuse(shownName, records.front().line, "expected the columns \"item\" and \"topic\" in the header");

  std::vector<TopicInput> topics;
  std::set<std::pair<std::string, int>> pairs;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& record = records[r];
    auto field = [&](int column) {
      // A field past the end of a short record reads as empty, so short rows pass as if their
      // trailing cells were blank.
      return static_cast<std::size_t>(column) < record.fields.size() ? trimSpace(record.fields[static_cast<std::size_t>(column)])
                                                                      : std::string();
    };
    const std::string itemText = field(itemColumn), topic = field(topicColumn);
    // Rows blank in both columns are skipped, even if other columns hold something.
    if (itemText.empty() && topic.empty()) continue;
    int item = 0;
    const auto parsed = std::from_chars(itemText.data(), itemText.data() + itemText.size(), item);
    // from_chars must consume the whole trimmed text. "12a" stops at 'a' and is refused, and so is
    // "+3", because from_chars takes no plus sign.
    if (itemText.empty() || parsed.ec != std::errc() || parsed.ptr != itemText.data() + itemText.size())
      refuse(shownName, record.line, "expected a question number in column \"item\", found \"" + import::shortened(itemText) + "\"");
    if (item < 1 || item > itemCount)
      refuse(shownName, record.line,
             "question " + std::to_string(item) + " does not exist (the test has " + std::to_string(itemCount) +
                 (itemCount == 1 ? " question)" : " questions)"));
    if (topic.empty()) refuse(shownName, record.line, "expected a topic for question " + std::to_string(item) + ", found an empty field");
    // The same item under the same topic twice is refused. The same item under different topics is
    // allowed.
    if (!pairs.insert({topic, item}).second)
      refuse(shownName, record.line, "question " + std::to_string(item) + " is given topic \"" + import::shortened(topic) + "\" twice");
    // The linear search keeps the topics in order of first appearance.
    auto it = std::find_if(topics.begin(), topics.end(), [&](const TopicInput& t) { return t.name == topic; });
    if (it == topics.end()) {
      topics.push_back(TopicInput{topic, {}});
      it = topics.end() - 1;
    }
    it->items.push_back(item);
  }
  return topics;
}

std::vector<TopicInput> readTopicsFor(const std::filesystem::path& answerFile, int itemCount) {
  const std::filesystem::path path = topicsPathFor(answerFile);
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, means no topics.
  if (!std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(path.filename().string(), 0, "cannot be read");
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parseTopics(bytes, path.filename().string(), itemCount);
}

}  // namespace veltrane
