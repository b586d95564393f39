#include "run/stats_input.h"

#include "input/topics_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string_view>

#include "analysis/critical_r.h"
#include "core/encoding.h"
#include "core/memory_advice.h"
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

// Feeds `line` with the lines of `text` and keeps the start of a line that
// `text` cuts in `carry`. A line ends at CR LF, LF or a lone CR, as the
// Process command reads answer files; `afterCr` carries a CR that ended the
// previous block (an LF that follows it ends nothing). False once `line`
// asks to stop.
template <typename F>
bool splitBlock(std::string_view text, std::string& carry, bool& afterCr, F line) {
  if (afterCr && !text.empty() && text.front() == '\n') text.remove_prefix(1);
  afterCr = false;
  // The first CR or LF: LF by memchr, then a CR before it (find_first_of
  // would look up the pair of characters once per byte).
  auto lineEnd = [](std::string_view t) {
    const std::size_t lf = t.find('\n');
    const std::size_t cr = t.substr(0, lf).find('\r');
    return cr != std::string_view::npos ? cr : lf;
  };
  for (std::size_t end; (end = lineEnd(text)) != std::string_view::npos;) {
    if (carry.empty()) {
      if (!line(text.substr(0, end))) return false;
    } else {
      carry.append(text.substr(0, end));
      if (!line(std::string_view(carry))) return false;
      carry.clear();
    }
    if (text[end] == '\r') {
      if (end + 1 == text.size()) afterCr = true;
      else if (text[end + 1] == '\n') ++end;
    }
    text.remove_prefix(end + 1);
  }
  carry.append(text);
  return true;
}

// Calls `each` with every line before the first blank line (CR LF, LF or CR) of
// a file, or of its bytes when `text` is given, as a view that lasts until
// the next call. A file is read in blocks of 1 MiB: a class of 100,000
// students streams through without a copy per line.
template <typename F>
void forDataLines(const std::filesystem::path& file, const std::string* text, F each) {
  std::string carry;  // the start of a line cut by the end of a block
  bool afterCr = false;
  auto line = [&](std::string_view l) {
    if (classifyLine(l) == LineKind::Separator) return false;
    each(l);
    return true;
  };
  if (text) {
    if (splitBlock(*text, carry, afterCr, line) && !carry.empty()) line(std::string_view(carry));
    return;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) fail(file, std::strerror(errno));
  constexpr std::size_t kBlock = 1u << 20;
  std::vector<char> block(kBlock);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, kBlock, in.get());
    if (got == 0) break;
    if (!splitBlock(std::string_view(block.data(), got), carry, afterCr, line)) return;
  }
  if (std::ferror(in.get())) fail(file, "read error");
  if (!carry.empty()) line(std::string_view(carry));
}

bool unscoredWeight(char c) { return c == ' ' || c == '\0' || c == 'G' || c == 'H'; }

// One answer file: its name, and its bytes when they are in memory.
struct Source {
  std::filesystem::path name;
  const std::string* text = nullptr;
};

// `beside`: decisions and topics are read from beside the first file.
ItemAnalysisInput readSources(const std::vector<Source>& sources, const OptionSettings& options, bool withDecisions,
                              bool beside) {
  std::vector<std::filesystem::path> files;
  for (const auto& s : sources) files.push_back(s.name);
  ItemAnalysisInput in;
  if (files.empty()) throw StatsInputError("no answer file");
  // Each file is a version, lettered A..Z.
  if (files.size() > 26) fail(files[26], "more than 26 answer files (versions A to Z)");
  std::error_code ec;
  if (!sources.front().text && std::filesystem::is_directory(files.front(), ec)) fail(files.front(), "is a folder");
  in.title = files.front().filename().string();
  in.masteryPercent = options.masteryPercent;
  GradeKey gradeKey;
  if (!parseGradeKey(options.gradeKey, gradeKey)) in.gradeKey = gradeKey;

  // Pass 1: key lines and the weight line.
  std::vector<std::string> keys;
  std::string weight;
  std::size_t studentLines = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!sources[f].text && std::filesystem::is_directory(files[f], ec)) fail(files[f], "is a folder");
    std::string key;
    forDataLines(files[f], sources[f].text, [&](std::string_view line) {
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
  prepareLargeBuffer(in.answers.data(), in.answers.capacity());
  std::string padded, converted;
  for (std::size_t f = 0; f < files.size(); ++f) {
    forDataLines(files[f], sources[f].text, [&](std::string_view line) {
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
    if (withDecisions && beside) in.decisions = readDecisions(decisionsFile);
  } catch (const DecisionsFileError& e) {
    throw StatsInputError(e.what());
  }
  in.rule = ScoringRule(in.versionKeys, in.itemCount);
  if (!in.decisions.empty()) {
    if (auto problem = applyDecisions(in.rule, in.decisions, in.scored, optionCount(in)))
      throw StatsInputError(decisionsFile.filename().string() + ":" + std::to_string(problem->line) + ": " +
                            problem->text);
    for (int item = 1; item <= in.itemCount; ++item)
      if (in.rule.dropped(item)) in.scored[static_cast<std::size_t>(item - 1)] = '0';
    if (in.scored.find('1') == std::string::npos)
      fail(decisionsFile, "the decisions drop every question: at least one must be scored");
  }
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  try {
    if (beside) in.topics = readTopicsFor(files.front(), in.itemCount);
  } catch (const TopicsFileError& e) {
    throw StatsInputError(e.text);
  }
  return in;
}

}  // namespace

ItemAnalysisInput readStatsInput(const std::vector<std::filesystem::path>& files, const OptionSettings& options,
                                 bool withDecisions) {
  std::vector<Source> sources;
  for (const auto& f : files) sources.push_back({f, nullptr});
  return readSources(sources, options, withDecisions, true);
}

ItemAnalysisInput readStatsInput(const std::vector<AnswerText>& files, const OptionSettings& options,
                                 bool besideFirst) {
  std::vector<Source> sources;
  for (const auto& f : files) sources.push_back({f.name, &f.text});
  return readSources(sources, options, besideFirst, besideFirst);
}

}  // namespace veltrane
