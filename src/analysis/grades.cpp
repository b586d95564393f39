/*
 * Reads a comma-separated grade key into cut-offs, builds each grade row's label, and counts a
 * stage's students per grade row. parseGradeKey fills a GradeKey that gradeLabel and gradeStage
 * then read through GradeKey::at, which gives cut-off 0 past the last entry. gradeStage walks
 * students from the highest index down and moves to the next row whenever a percent falls below
 * the current row's cut-off, so the counts come out top grade first.
 */
#include "analysis/grades.h"

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

GradeEntry GradeKey::at(int row) const {
  if (row < 0 || row >= static_cast<int>(entries.size())) return {};
  return entries[static_cast<std::size_t>(row)];
}

std::optional<std::string> parseGradeKey(const std::string& text, GradeKey& key) {
  key.entries.clear();
  // A trailing comma is added so the last entry is cut like the others; the text before the first
  // comma of ",90,80" is entry 0 as well.
  std::string rest = endsWith(text, ",") ? text : text + ",";
  std::size_t from = 0;
  for (int index = 0; index <= 12; ++index) {
    const std::size_t comma = rest.find(',', from);
    if (comma == std::string::npos) break;
    const std::string entryText = rest.substr(from, comma - from);
    from = comma + 1;
    const double value = leadingNumber(entryText);
    // Cut-offs are percents; anything wider would also break the 19
    // characters of a grade row's label.
    if (value < -0.5 || value > 100.5)
      return "The grade key \"" + text + "\" has a cut-off out of range: " + trim(entryText);
    GradeEntry entry;
    entry.cutOff = roundHalfEven(value);
    // Any ".0" in the text marks the entry exact: "90.0" is exact, "90" is not.
    entry.exact = entryText.find(".0") != std::string::npos;
    key.entries.push_back(entry);
    if (index >= 2 && entry.cutOff == 0) break;
  }
  // Example: "," yields a single entry 0 at or below 0, so firstRow is 1 and no grade exists.
  const int first = key.firstRow();
  if (first >= static_cast<int>(key.entries.size()))
    return "The grade key \"" + text + "\" holds no grade.  Example: ,90,80,70,60,0";
  // The lowest row a student can reach: the first cut-off of 0 or below, or
  // the row past the last entry.
  int lowest = first;
  while (lowest < static_cast<int>(key.entries.size()) && key.at(lowest).cutOff > 0) ++lowest;
  // Example: ",90,80,70,60,0" gives first 1 and lowest 5, inside the rows.
  if (lowest >= kGradeLineCount)
    return "The grade key \"" + text + "\" has more grades than the " + std::to_string(kGradeLineCount) +
           " grade rows.";
  return std::nullopt;
}

std::string gradeLabel(const GradeKey& key, int row) {
  const GradeEntry entry = key.at(row);
  const std::string cutText = format(entry.cutOff, "@@@");
  std::string range;
  std::string name;
  if (row == 0) {
    range = cutText + "% & Up";
    name = "AA";
  } else if (row == 1 && key.firstRow() == 1) {
    range = cutText + "%-100%";
    name = entry.exact ? "A*" : "A";
  } else {
    const GradeEntry previous = key.at(row - 1);
    range = cutText + "%-" + format(previous.cutOff - 1, "@@");
    if (row <= 4) {
      // Against an exact previous cut-off a percent is truncated, so 89.9 still lands in this row
      // and the range shows ".9".
      if (previous.exact) range += ".9";
      name = std::string(1, static_cast<char>('A' + row - 1)) + (entry.exact ? "*" : "");
    } else {
      static const char* const kLowNames[] = {"F", "X", "Y", "Z", "ZZ", "00"};
      name = row - 5 < 6 ? kLowNames[row - 5] : "";
    }
    range += "%";
  }
  // analyseItems takes substr(14) of this label as the grade name, so the 14-character range width
  // must stay.
  return padRight(range, 14) + padRight(name, 5);
}

std::optional<GradeCounts> gradeStage(Context& ctx) {
  const AnalysisRun& run = ctx.run;
  GradeKey key;
  if (auto problem = parseGradeKey(ctx.options.gradeKey, key)) {
    ctx.ui.message("GradeError", *problem, Icon::Information);
    return std::nullopt;
  }

  GradeCounts grades;
  grades.firstRow = key.firstRow();
  bool histogramShown = false;
  auto complete = [&](int count) {
    if (!histogramShown) {
      ctx.ui.monitorSetLine(1, "Creating Histogram");
      histogramShown = true;
    }
    grades.counts.push_back(count);
  };
  // Each grade judges the percent its own way: truncated against an exact
  // cut-off, rounded half up otherwise.
  auto percentFor = [&](int row, float score) {
    const float percent = score * run.percentPerPoint;
    return key.at(row).exact ? wholePart(percent) : wholePart(percent + 0.5);
  };

  int row = grades.firstRow;
  int count = 0;
  for (int k = run.studentCount; k >= 1; --k) {
    const float score = k < static_cast<int>(run.score.size()) ? run.score[static_cast<std::size_t>(k)] : 0.0f;
    // One student can close several rows in a row, empty ones with count 0; the last row never
    // closes here, so every remaining student lands in it.
    while (row < kGradeLineCount - 1 && percentFor(row, score) < key.at(row).cutOff) {
      complete(count);
      count = 0;
      ++row;
    }
    ++count;
  }
  complete(count);
  return grades;
}

}  // namespace veltrane
