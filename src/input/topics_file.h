// Topics of the questions: `<name>.topics.csv` beside the answer file
// `<name>.ANS` (206A.topics.csv for 206A.ANS; no answer list's `*.ANS*`
// pattern matches it). Columns `item,topic` (any order, any case, further
// columns ignored), one row per pair, so a question can carry several
// topics. Encoding as the roster: UTF-8 with or without BOM, else
// Windows-1252.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// A named group of questions (a standard, an objective, a chapter); a
// question may belong to several.
struct TopicInput {
  std::string name;
  std::vector<int> items;  // item numbers (column - 10), from 1
};

struct TopicsFileError {
  std::string text;  // "<file>:<line>: <what>"
};

// The topics file of an answer file: same folder, the name up to its first
// "." plus ".topics.csv" (an existing file whose name differs only in case
// is taken).
std::filesystem::path topicsPathFor(const std::filesystem::path& answerFile);

// The topics in order of first appearance, each with its items in file order.
// `itemCount` is the number of questions: an item outside 1..itemCount is
// refused, as are a missing column, an empty topic and a repeated pair.
std::vector<TopicInput> parseTopics(std::string_view bytes, const std::string& shownName, int itemCount);
// Reads the topics file of `answerFile` when there is one (none: empty).
std::vector<TopicInput> readTopicsFor(const std::filesystem::path& answerFile, int itemCount);

}  // namespace veltrane
