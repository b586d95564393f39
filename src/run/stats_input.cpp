#include "run/stats_input.h"

#include "input/topics_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "analysis/critical_r.h"
#include "core/encoding.h"
#include "core/text.h"
#include "input/answer_files.h"
#include "analysis/key_check.h"
#include "analysis/key_prep.h"
#include "analysis/regrade.h"
#include "input/regrade_file.h"
#include "analysis/stage_mask.h"

namespace veltrane {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& why) {
  throw StatsInputError(file.string() + ": " + why);
}

// Calls `each` with every line before the file's first blank line (CR LF or LF).
template <typename F>
void forDataLines(const std::filesystem::path& file, F each) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file, std::strerror(errno));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (classifyLine(line) == LineKind::Separator) break;
    each(line);
  }
  if (in.bad()) fail(file, "read error");
}

bool unscoredWeight(char c) { return c == ' ' || c == '\0' || c == 'G' || c == 'H'; }

}  // namespace

ItemAnalysisInput readStatsInput(const std::vector<std::filesystem::path>& files, const OptionSettings& options,
                                 bool withDecisions) {
  ItemAnalysisInput in;
  if (files.empty()) throw StatsInputError("no answer file");
  // Each file is a version, lettered A..Z.
  if (files.size() > 26) fail(files[26], "more than 26 answer files (versions A to Z)");
  std::error_code ec;
  if (std::filesystem::is_directory(files.front(), ec)) fail(files.front(), "is a folder");
  in.title = files.front().filename().string();
  in.masteryPercent = options.masteryPercent;
  GradeKey gradeKey;
  if (!parseGradeKey(options.gradeKey, gradeKey)) in.gradeKey = gradeKey;

  // Pass 1: key lines and the weight line.
  std::vector<std::string> keys;
  std::string weight;
  std::size_t studentLines = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (std::filesystem::is_directory(files[f], ec)) fail(files[f], "is a folder");
    std::string key;
    forDataLines(files[f], [&](const std::string& line) {
      const LineKind kind = classifyLine(line);
      if (kind == LineKind::Key) key = line;
      if (kind == LineKind::Weight && f == 0 && weight.empty()) weight = line;
      if (kind == LineKind::Student) ++studentLines;
    });
    if (key.empty()) fail(files[f], "no answer key line (999000111 or 999001111)");
    keys.push_back(key);
  }
  const int lastColumn = static_cast<int>(trimRight(keys.front()).size());
  if (lastColumn <= 10) fail(files.front(), "the answer key line holds no answers");
  in.itemCount = lastColumn - 10;
  in.scoringMode = startsWith(keys.front(), "999001111") ? ScoringMode::KnowledgeAndJudgment : ScoringMode::KnowledgeOnly;
  const std::string choice = left(options.advAnaly, 4);
  if (choice == "KR20") in.scoringMode = ScoringMode::KnowledgeOnly;
  if (choice == "Co a") in.scoringMode = ScoringMode::KnowledgeAndJudgment;
  for (std::size_t f = 0; f < keys.size(); ++f)
    if (auto fault = keyLineFault(keys[f], weight, f == 0 ? lastColumn : static_cast<int>(trimRight(keys[f]).size())))
      fail(files[f], *fault);
  for (const auto& key : keys)
    in.versionKeys.push_back(padRight(mid(convertDigits(padRight(key, lastColumn), 11, lastColumn), 11, in.itemCount),
                                      in.itemCount));
  if (!weight.empty()) weight = convertDigits(weight, 11, lastColumn);
  in.scored.reserve(static_cast<std::size_t>(in.itemCount));
  for (int col = 11; col <= lastColumn; ++col)
    in.scored += weight.empty() || !unscoredWeight(charAt(weight, col)) ? '1' : '0';
  if (in.scored.find('1') == std::string::npos)
    fail(files.front(), "the weight line (999000222) leaves no question scored");

  // Pass 2: the students, copied once into the compact answers.
  in.ids.reserve(studentLines);
  in.versions.reserve(studentLines);
  in.answers.reserve(studentLines * static_cast<std::size_t>(in.itemCount));
  std::string padded, converted;
  for (std::size_t f = 0; f < files.size(); ++f) {
    forDataLines(files[f], [&](const std::string& line) {
      if (classifyLine(line) != LineKind::Student) return;
      std::string_view marks = line;
      if (static_cast<int>(line.size()) < lastColumn) {
        padded = padRight(line, lastColumn);
        marks = padded;
      }
      const auto digit = [](char c) { return c != ' ' && static_cast<unsigned char>(c) < 'A'; };
      if (std::any_of(marks.begin() + 10, marks.begin() + lastColumn, digit)) {
        converted = convertDigits(marks, 11, lastColumn);
        marks = converted;
      }
      in.addStudent(textAsUtf8(trimRight(marks.substr(0, 9))), static_cast<int>(f), marks.substr(10));
    });
  }
  if (in.studentCount() == 0) fail(files.front(), "no student lines: there is nobody to score");

  // The teacher's decisions, kept beside the first file.
  const std::filesystem::path decisionsFile =
      files.front().parent_path() / regradeFileName(files.front().filename().string());
  try {
    if (withDecisions) in.decisions = readDecisions(decisionsFile);
  } catch (const DecisionsFileError& e) {
    throw StatsInputError(e.what());
  }
  in.rule = ScoringRule(in.versionKeys, in.itemCount);
  if (!in.decisions.empty()) {
    char widest = '@';
    for (char c : in.answers)
      if (c >= 'A' && c <= 'Z' && c > widest) widest = c;
    for (const auto& key : in.versionKeys)
      for (char c : key)
        if (c >= 'A' && c <= 'Z' && c > widest) widest = c;
    if (auto problem = applyDecisions(in.rule, in.decisions, in.scored, widest - '@'))
      throw StatsInputError(decisionsFile.filename().string() + ":" + std::to_string(problem->line) + ": " +
                            problem->text);
    for (int item = 1; item <= in.itemCount; ++item)
      if (in.rule.dropped(item)) in.scored[static_cast<std::size_t>(item - 1)] = '0';
    if (in.scored.find('1') == std::string::npos)
      fail(decisionsFile, "the decisions drop every question: at least one must be scored");
  }
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  try {
    in.topics = readTopicsFor(files.front(), in.itemCount);
  } catch (const TopicsFileError& e) {
    throw StatsInputError(e.text);
  }
  return in;
}

}  // namespace veltrane
