/*
 * Builds the three side-by-side text tables of the level-of-thinking page and writes them to work
 * files, one group column at a time. For each group 1..3, groupColumns builds an item-list column,
 * a question-frequency column and a student-frequency column from that group of the page.
 * topicTables merges these in memory, while storeTopicFiles writes them through putColumn: group 1
 * recreates each file, and groups 2 and 3 are merged beside the lines already there. Columns land
 * at 1-26, 27-52 and 53-78 only because the groups are written in the order 1, 2, 3. File errors
 * become Ui messages, and the loop goes on.
 */
#include "report/topic_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "analysis/critical_r.h"
#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

namespace {

// Indexed by group - 1. Each title is 18 characters, the same width as the underscores that
// frequencyHeading puts after the group code.
const char* const kGroupTitles[] = {"_MASTERY or EASY__", "_UNFINISHED_______", "_DISCRIMINATING___"};

// wholePart(value x 100 / divisor + 0.5) in single precision; 0 without a divisor.
long percentOf(float value, int divisor) {
  if (divisor == 0) return 0;
  const float pct = value * 100.0f / static_cast<float>(divisor);
  // For example, value 7 with divisor 20 gives 35.0 + 0.5, whose whole part is 35, so a half
  // percent rounds up.
  return wholePart(pct + 0.5f);
}

// A row is the percent, the value, " :", the frequency, then the bar. A frequency of 14 with cap
// 11 gives eleven X's followed by M.
std::string frequencyRow(long value, int divisor, int frequency, int cap) {
  std::string row = format(percentOf(static_cast<float>(value), divisor), "@@@") + format(value, " @@@") + " :" +
                    format(frequency, " @@@");
  row += repeat('X', std::min(frequency, cap));
  if (frequency > cap) row += 'M';
  return row;
}

// Lines 2 to 4 of a frequency table column.
void frequencyHeading(std::vector<std::string>& lines, int group) {
  lines.push_back(std::string("  ") + groupCode(group) + repeat('_', 18));
  lines.push_back("PCT RAW FREQ");
  lines.push_back(repeat('-', 24));
}

}  // namespace

std::vector<std::string> itemListColumn(const std::vector<ItemStatistics>& ordered, int group,
                                        const ItemListContext& c, const QuestionScoreSummary& summary,
                                        std::array<int, 5>& observedLetterCounts) {
  const int n = c.studentCount;
  std::vector<std::string> lines;
  lines.push_back(format(percentOf(summary.mean, n), "@@@") + format(wholePart(summary.mean + 0.5f), " @@@") +
                  "  (AVG)");
  lines.push_back(format(percentOf(summary.sd, n), "@@@") + format(wholePart(summary.sd + 0.5f), " @@@") + "  (SD)");
  lines.push_back(std::string("  ") + groupCode(group) + kGroupTitles[group - 1]);
  lines.push_back("PCT RAW QUE S L COMMENT   ");
  lines.push_back(repeat('-', 24));

  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const ItemStatistics& item = ordered[i];
    std::string row;
    // A record whose score field equals the previous row's shows 7 blanks in place of PCT and RAW,
    // so a run of equal adjacent scores prints its numbers once.
    if (i > 0 && questionScoreField(item, c.scoringMode) == questionScoreField(ordered[i - 1], c.scoringMode)) {
      row = repeat(' ', 7);
    } else {
      // In knowledge-and-judgment mode the raw field is the whole part of itemScore / 1000; in the
      // other mode it is the number right.
      const long raw = c.scoringMode == ScoringMode::KnowledgeAndJudgment
                           ? wholePart(static_cast<double>(item.itemScore) / 1000.0)
                           : static_cast<long>(item.numberRight);
      row = format(percentOf(questionScore(item, c.scoringMode), n), "@@@") + format(raw, " @@@");
    }
    row += format(item.itemNumber, " @@@");
    // The stored discrimination is divided by 1000 before levelCode picks the letter, and
    // levelCode also tallies that letter into observedLetterCounts.
    const float pbr = static_cast<float>(item.discrimination) / 1000.0f;
    row += levelCode(pbr, c.criticalR, c.discrimLevelCode, observedLetterCounts);
    // Only groups 2 and 3 can be marked BAD?: in knowledge-and-judgment mode when lowScore is 1,
    // otherwise when under 38 percent answered right (7 of 20 students gives 35).
    if (group > 1) {
      const bool veryDifficult = c.scoringMode == ScoringMode::KnowledgeAndJudgment
                                     ? item.lowScore == 1
                                     : percentOf(static_cast<float>(item.numberRight), n) < 38;
      if (veryDifficult) row += " BAD?";
    }
    lines.push_back(row);
  }
  return lines;
}

std::vector<std::string> frequencyRows(const std::vector<long>& values, int divisor, int cap) {
  std::vector<std::string> rows;
  if (values.empty()) return rows;
  long current = values.front();
  int frequency = 0;
  // The loop runs one step past the end so that the last run still gets its row. When the value
  // changes, the finished run is written, then a zero-frequency row for each skipped value. {9, 9,
  // 7} gives 9 with 2, 8 with 0, 7 with 1.
  for (std::size_t i = 0; i <= values.size(); ++i) {
    if (i < values.size() && values[i] == current) {
      ++frequency;
      continue;
    }
    rows.push_back(frequencyRow(current, divisor, frequency, cap));
    if (i == values.size()) break;
    const long next = values[i];
    for (long v = current - 1; v > next; --v) rows.push_back(frequencyRow(v, divisor, 0, cap));
    current = next;
    frequency = 1;
  }
  return rows;
}

std::vector<std::string> questionTableColumn(const std::vector<ItemStatistics>& ordered, int group,
                                             float meanQuestionScore, int studentCount) {
  std::vector<std::string> lines;
  // The first line holds the mean as a percent of N, the mean rounded, and the number of questions
  // in the group.
  lines.push_back(format(percentOf(meanQuestionScore, studentCount), "@@@") +
                  format(wholePart(meanQuestionScore + 0.5f), " @@@") +
                  format(static_cast<long>(ordered.size()), " @@@"));
  frequencyHeading(lines, group);
  // Counted by number right in both scoring modes; the list may be ordered by
  // item score, so the values are sorted here.
  std::vector<long> values;
  for (const auto& item : ordered) values.push_back(item.numberRight);
  std::sort(values.begin(), values.end(), std::greater<>());
  // The bar of group 1 is capped at 11 X's, and the bars of groups 2 and 3 at 12.
  const auto rows = frequencyRows(values, studentCount, group == 1 ? 11 : 12);
  lines.insert(lines.end(), rows.begin(), rows.end());
  return lines;
}

std::vector<std::string> studentTableColumn(const std::vector<float>& groupScoresHighFirst, int group,
                                            int questionCount, float meanStudentScore, int studentCount) {
  std::vector<std::string> lines;
  // The percent here is taken of the group's question count, not of the students.
  lines.push_back(format(percentOf(meanStudentScore, questionCount), "@@@") +
                  format(wholePart(meanStudentScore + 0.5f), " @@@") + format(studentCount, " @@@"));
  frequencyHeading(lines, group);
  // A half point counts up: 7.5 gives 8, 7 stays 7.
  std::vector<long> values;
  // The values keep the given highest-first order, which frequencyRows needs in order to fill the
  // gaps with zero rows.
  for (float score : groupScoresHighFirst) values.push_back(wholePart(score + 0.55f));
  const auto rows = frequencyRows(values, questionCount, 11);
  lines.insert(lines.end(), rows.begin(), rows.end());
  return lines;
}

std::vector<std::string> mergeColumn(const std::vector<std::string>& oldLines,
                                     const std::vector<std::string>& column, int columnCount) {
  // With columnCount 2, the old lines are padded to 52 characters, so the new column starts at
  // character 53.
  const int width = columnCount * kColumnWidth;
  const std::size_t count = std::max(oldLines.size(), column.size());
  std::vector<std::string> merged;
  merged.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = i < oldLines.size() ? padRight(oldLines[i], width) : repeat(' ', width);
    line += i < column.size() ? column[i] : repeat(' ', kColumnWidth);
    merged.push_back(std::move(line));
  }
  return merged;
}

PutColumnResult putColumn(const std::filesystem::path& file, const std::vector<std::string>& column,
                          int columnCount) {
  PutColumnResult result;
  // For group 1 the file is written with the column alone. errno is cleared first, so a failure
  // that sets no errno is reported as EIO rather than as an older code.
  if (columnCount <= 0) {
    errno = 0;
    if (!writeTextLines(file, column)) result.errorBeforeReading = errno != 0 ? errno : EIO;
    return result;
  }
  std::vector<std::string> oldLines;
  errno = 0;
  // An old file that cannot be read leaves its place blank: the new column
  // still lands in its own columns.
  if (!readTextLines(file, oldLines)) result.errorBeforeReading = errno != 0 ? errno : EIO;
  errno = 0;
  // The merged file is written even after a failed read, and a failed write goes into
  // errorAfterReading.
  if (!writeTextLines(file, mergeColumn(oldLines, column, columnCount)))
    result.errorAfterReading = errno != 0 ? errno : EIO;
  return result;
}

namespace {

struct GroupColumns {
  std::vector<std::string> items, questions, students;
};

GroupColumns groupColumns(const LevelPage& page, int g, const ItemListContext& context) {
  const LevelGroup& group = page.groups[static_cast<std::size_t>(g - 1)];
  std::array<int, 5> letters{};  // the page's counts are the model's
  GroupColumns c;
  c.items = itemListColumn(group.items, g, context, group.questions, letters);
  c.questions = questionTableColumn(group.items, g, group.questions.mean, context.studentCount);
  c.students = studentTableColumn(group.scoresHighFirst, g, static_cast<int>(group.items.size()),
                                  group.meanStudentScore, context.studentCount);
  return c;
}

}  // namespace

TopicTables topicTables(const LevelPage& page, const ItemListContext& context) {
  TopicTables t;
  // These are the same columns that storeTopicFiles writes, merged in memory: group 1 stands
  // alone, and groups 2 and 3 are merged after 26 and 52 characters.
  for (int g = 1; g <= 3; ++g) {
    const GroupColumns c = groupColumns(page, g, context);
    const int columnCount = g - 1;
    t.items = columnCount == 0 ? c.items : mergeColumn(t.items, c.items, columnCount);
    t.questions = columnCount == 0 ? c.questions : mergeColumn(t.questions, c.questions, columnCount);
    t.students = columnCount == 0 ? c.students : mergeColumn(t.students, c.students, columnCount);
  }
  return t;
}

void storeTopicFiles(const AppFolder& folder, const LevelPage& page, const ItemListContext& context, Ui& ui) {
  bool itemListReported = false, frequencyReported = false;
  // The reported flag is shared by Topic1H.TXT and STopic1H.TXT, so at most one message covers
  // both frequency files across all three groups.
  auto frequencyError = [&](int error) {
    if (error == 0 || frequencyReported) return;
    frequencyReported = true;
    ui.message("Error",
               std::string("Error ") + numText(error) + "  " + std::strerror(error) + "  QueTopicErr" + kCrLf + kCrLf,
               Icon::Critical);
  };
  for (int g = 1; g <= 3; ++g) {
    const GroupColumns c = groupColumns(page, g, context);
    const int columnCount = g - 1;
    // Only errorBeforeReading from each putColumn reaches a message. The title is "ERROR" when
    // group 1 failed first, and "QTR2 ERROR" otherwise.
    const int itemError = putColumn(folder.file(kTopicItemsFile), c.items, columnCount).errorBeforeReading;
    if (itemError != 0 && !itemListReported) {
      itemListReported = true;
      ui.message(g == 1 ? "ERROR" : "QTR2 ERROR", numText(itemError), Icon::Information);
    }
    frequencyError(putColumn(folder.file(kTopicQuestionFile), c.questions, columnCount).errorBeforeReading);
    frequencyError(putColumn(folder.file(kTopicStudentFile), c.students, columnCount).errorBeforeReading);
  }
}

}  // namespace veltrane
