/*
 * Turns the intake's answer lines into a scorable run. It reads the scoring mode from the key
 * line, which the reliability option may override. It then sizes the class, copies and letters the
 * student lines, and converts digit marks to letters. Next it builds the weight line and the
 * scoring rule from the version keys and the regrade decisions, and from those the stage mask and
 * scored-item count. Any unusable input ends the program through stop, so every later step may
 * assume a valid key, 1 to 200 students and at least one scored item.
 */
#include "analysis/key_prep.h"

#include <algorithm>

#include "core/program_end.h"
#include "core/text.h"
#include "analysis/regrade.h"
#include "analysis/stage_mask.h"
#include "analysis/versions.h"
#include "input/regrade_file.h"
#include "analysis/key_check.h"

namespace veltrane {
namespace {

constexpr const char* kKeyCodeError =
    "Answer Key line must start with 999000111 (score knowledge only) or 999001111 (score knowledge and "
    "judgment).";

[[noreturn]] void stop(Ui& ui, const std::string& title, const std::string& text) {
  ui.message(title, text, Icon::Critical);
  throw ProgramEnd{1};
}

// Weight characters that leave an item unscored.
bool unscoredWeight(char c) { return c == ' ' || c == '\0' || c == 'G' || c == 'H'; }

// The number of students a version key says its file contributed: the value
// of the first 3 characters of its count field.
int versionStudentCount(const std::string& versionKey) {
  // For example, a count field starting "012" gives 12 students.
  return static_cast<int>(leadingNumber(left(versionKey, 3)));
}

template <typename T>
void sizeStudentList(std::vector<T>& list, int n, T value) {
  // Slot 0 is unused, so students 1..n occupy elements 1..n.
  list.assign(static_cast<std::size_t>(n) + 1, value);
  list.reserve(kStudentRoom + 1);
}

// The test's options in the item columns of the students and keys
// (optionLetterCount): 5 for A..E.
int widestOption(const AnalysisRun& run) {
  // Each character's letter bits are ORed into one mask. Version keys are read from column 15 to
  // lastColumn + 4 because their questions sit 4 columns to the right, behind the count field.
  std::uint32_t seen = 0;
  auto see = [&](const std::string& line, int first, int last) {
    for (int col = first; col <= last; ++col) {
      const char c = charAt(line, col);
      seen |= lettersIn(std::string_view(&c, 1));
    }
  };
  for (int i = 1; i <= run.studentCount; ++i) see(lineOr(run.studentLines, i), 11, run.lastColumn);
  for (std::size_t v = 1; v < run.versionKeys.size(); ++v) see(run.versionKeys[v], 15, run.lastColumn + 4);
  return optionLetterCount(seen);
}

}  // namespace

std::string convertDigits(std::string_view line, int first, int last) {
  bool hasDigit = false;
  for (int col = first; col <= last; ++col) {
    const auto c = static_cast<unsigned char>(charAt(line, col));
    if (c != '\0' && c != ' ' && c < 'A') {
      hasDigit = true;
      break;
    }
  }
  if (!hasDigit) return std::string(line);
  // The part before `first` is padded to first - 1 characters, so the converted columns keep their
  // positions even in a line shorter than that.
  std::string out = left(line, first - 1);
  out = padRight(out, first - 1);
  for (int col = first; col <= last; ++col) {
    const char c = charAt(line, col);
    if (c == ' ' || c == '\0') {
      out += ' ';
    } else {
      // Any character that is not a digit has value 0 and becomes "@".
      const int value = c >= '0' && c <= '9' ? c - '0' : 0;
      out += static_cast<char>(64 + value);
    }
  }
  out += midToEnd(line, last + 1);
  return out;
}

void prepareKey(Context& ctx) {
  AnalysisRun& run = ctx.run;

  // Key line and scoring mode.
  const std::string key = lineOr(run.answerLines, run.keyLineIndex);
  if (startsWith(key, "999000111")) {
    run.scoringMode = ScoringMode::KnowledgeOnly;
  } else if (startsWith(key, "999001111")) {
    run.scoringMode = ScoringMode::KnowledgeAndJudgment;
  } else {
    stop(ctx.ui, "Data Error", kKeyCodeError);
  }
  run.keyLine = key;

  // "KR20" forces knowledge-only and "Co a" forces knowledge-and-judgment, whatever the key line
  // says. "Answ" keeps the key's mode and only reports it.
  const std::string reliabilityChoice = left(ctx.options.advAnaly, 4);
  if (reliabilityChoice == "KR20") {
    run.scoringMode = ScoringMode::KnowledgeOnly;
  } else if (reliabilityChoice == "Co a") {
    run.scoringMode = ScoringMode::KnowledgeAndJudgment;
  } else if (reliabilityChoice == "Answ") {
    ctx.ui.message("Reliability on Answer Key",
                   run.scoringMode == ScoringMode::KnowledgeAndJudgment ? "999001111 Coefficient alpha"
                                                                        : "999000111 Kuder-Richardson 20",
                   Icon::None);
  }

  // For example, a 9-character code, a blank, then 50 answers gives lastColumn 60, which is 50
  // questions.
  run.lastColumn = static_cast<int>(trimRight(run.keyLine).size());
  // The item tables hold item numbers 1..200: a longer key stops here,
  // before the report is opened.
  if (run.lastColumn - 10 > kItemLineCount)
    stop(ctx.ui, "Data Error",
         "The answer key line holds " + std::to_string(run.lastColumn - 10) +
             " questions.  Current limit is 200 questions.  Please divide the test into two parts.");
  // This runs after lastColumn is set and before any line is converted, so it sees the key as
  // written.
  checkKeyLines(ctx);
  // The student lines come before the key line. For example, keyLineIndex 31 means 30 students.
  const int n = run.keyLineIndex - 1;
  if (n < 1) stop(ctx.ui, "Data Error", "The answer file holds no student lines: there is nobody to score.");
  if (n > kStudentLimit) stop(ctx.ui, "Oversized Answer File", "Current limit is 200.");
  run.studentCount = n;

  // Student copies. Each is blank-filled to the key's length so that item
  // columns a short line lacks read as omitted answers, and a version letter
  // appended behind it never lands in an item column.
  run.versionCount = 1;
  // Lettering happens only when a second version key exists and there is no 555 line.
  const bool lettering = !lineOr(run.versionKeys, 2).empty() && run.line555.empty();
  const int versionKeyCount = static_cast<int>(run.versionKeys.size()) - 1;
  run.studentLines.assign(1, "");
  run.studentLines.reserve(kStudentRoom + 1);
  int version = 1;
  int takenFromVersion = 0;
  for (int j = 1; j <= n; ++j) {
    std::string line = padRight(lineOr(run.answerLines, j), run.lastColumn);
    if (lettering) {
      // A version without students is passed over; students beyond the
      // count fields keep the last version's letter.
      while (version < versionKeyCount &&
             takenFromVersion >= versionStudentCount(run.versionKeys[static_cast<std::size_t>(version)])) {
        ++version;
        takenFromVersion = 0;
      }
      ++takenFromVersion;
      line += static_cast<char>(64 + version);
    }
    run.studentLines.push_back(convertDigits(line, 11, run.lastColumn));
  }
  // When lettering, versionCount is at least 2, even if every student fell in version 1.
  if (lettering) run.versionCount = std::max(2, version);

  for (int v = 1; v <= run.versionCount; ++v) {
    std::string& versionKey = lineAt(run.versionKeys, v);
    versionKey = convertDigits(versionKey, 15, run.lastColumn + 4);
  }

  // Weight line: the file's own, or every item scored.
  std::string weight = lineOr(run.answerLines, run.keyLineIndex + 1);
  if (!(startsWith(weight, "999") && mid(weight, 7, 3) == "222"))
    weight = "999000222 " + repeat('A', run.lastColumn - 10);
  weight = convertDigits(weight, 11, run.lastColumn);

  // The scoring rule: the keys, then the teacher's decisions on them.
  std::string scored;
  // scored[col - 11] is "0" for a column with a blank, G or H weight.
  for (int col = 11; col <= run.lastColumn; ++col) scored += unscoredWeight(charAt(weight, col)) ? '0' : '1';
  run.scoringRule = ruleOfVersionKeys(run.versionKeys, run.lastColumn);
  const std::string decisionsName = regradeFileName(lineOr(run.answerFiles, 1));
  try {
    // Decisions are read only when there are answer files. A file that cannot be read ends the run
    // as a "Regrade Error".
    run.decisions = run.answerFileCount > 0 ? readDecisions(ctx.folder.answers() / decisionsName)
                                            : std::vector<RegradeDecision>{};
  } catch (const DecisionsFileError& e) {
    stop(ctx.ui, "Regrade Error", e.what());
  }
  if (auto problem = applyDecisions(run.scoringRule, run.decisions, scored, widestOption(run))) {
    // The message has the form NAME:LINE: text, taking the line number that applyDecisions
    // reports.
    stop(ctx.ui, "Regrade Error", decisionsName + ":" + std::to_string(problem->line) + ": " + problem->text);
  }

  // The first 10 characters are taken from the weight line. Each question then gets "0" if its
  // weight leaves it unscored or the decisions drop it, and both cases count in excludedItemCount.
  run.stageMask = padRight(left(weight, 10), 10);
  run.excludedItemCount = 0;
  for (int col = 11; col <= run.lastColumn; ++col) {
    if (scored[static_cast<std::size_t>(col - 11)] == '0' || run.scoringRule.dropped(col - 10)) {
      run.stageMask += '0';
      ++run.excludedItemCount;
    } else {
      run.stageMask += '1';
    }
  }
  run.stageItemCount = countScoredItems(run.stageMask, run.lastColumn);
  // If the weights scored something but nothing is left, the decisions dropped it all, so this is
  // a regrade error rather than a data error.
  if (run.stageItemCount == 0 && scored.find('1') != std::string::npos)
    stop(ctx.ui, "Regrade Error", decisionsName + ": the decisions drop every question: at least one must be scored.");
  if (run.stageItemCount == 0) {
    stop(ctx.ui, "Data Error",
         run.lastColumn <= 10
             ? "The answer key line holds no answers: there is no question to score."
             : "The weight line (999000222) leaves no question scored: every question column holds a blank, "
               "G or H.  At least one question must be scored.");
  }

  // Each list is sized 1..n here, before orderStudents reads it.
  sizeStudentList(run.sequenceNumbers, n, 0);
  sizeStudentList(run.responseCodes, n, std::string());
  sizeStudentList(run.score, n, 0.0f);
  sizeStudentList(run.scoreInCodeOrder, n, 0.0f);
  sizeStudentList(run.rightCount, n, 0);
  sizeStudentList(run.wrongCount, n, 0);

  run.percentPerPoint = percentPerItem(run.stageItemCount);
}

}  // namespace veltrane
