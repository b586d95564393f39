/*
 * Builds page 1 of a Discrimination report by rendering the level page into memory and re-reading
 * its lines in order. writeProfile reads the header lines, then the item rows up to the next rule,
 * then either the summary block or the score tables, and then the legend. Each step depends on the
 * level page's fixed line order and column positions. The by-percent-right profile bottom-aligns
 * each group column. The by-question-number profile puts the item number first and sorts by it.
 */
#include "report/profiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "report/level_page.h"
#include "report/topic_files.h"

namespace veltrane {

namespace {

constexpr int kRule = 75;

enum class ProfileKind { ByPercentRight, ByQuestionNumber };

// The level page read line by line; past its end every read gives "".
class LineReader {
public:
  // The reader holds a reference, so the line vector must outlive it.
  explicit LineReader(const std::vector<std::string>& lines) : lines_(lines) {}
  bool atEnd() const { return next_ >= lines_.size(); }
  std::string read() { return atEnd() ? std::string() : lines_[next_++]; }
  // Whether a line starting with `prefix` lies ahead.
  bool ahead(std::string_view prefix) const {
    for (std::size_t i = next_; i < lines_.size(); ++i)
      if (startsWith(lines_[i], prefix)) return true;
    return false;
  }

private:
  const std::vector<std::string>& lines_;
  std::size_t next_ = 0;
};

bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool negativeAt(const std::string& line, int column, int count) { return leadingNumber(mid(line, column, count)) < 0; }

std::vector<std::string> readRowLines(LineReader& in) {
  std::vector<std::string> rows;
  while (!in.atEnd()) {
    std::string line = in.read();
    // The closing rule ends the rows and is consumed, not returned.
    if (startsWith(line, "----------")) break;
    rows.push_back(std::move(line));
  }
  return rows;
}

void writeRows(TextWriter& out, const std::array<std::vector<std::string>, 3>& cells) {
  // Column 0 gives the row count. Both layouts give every column one cell per input row.
  const std::size_t rowCount = cells[0].size();
  for (std::size_t r = 0; r < rowCount; ++r) {
    out.write(cells[0][r]);
    out.tab(27);
    out.write(cells[1][r]);
    out.tab(53);
    out.write(cells[2][r]);
    out.endLine();
  }
}

// Each group column moved down so that it ends on the last row.
void writeRowsByPercentRight(TextWriter& out, const std::vector<std::string>& rows) {
  std::array<std::vector<std::string>, 3> cells;
  for (const auto& line : rows)
    for (int c = 0; c < 3; ++c) cells[static_cast<std::size_t>(c)].push_back(mid(line, 26 * c + 1, 23));
  const std::string emptyCell = repeat(' ', 23);
  for (auto& column : cells) {
    std::size_t trailing = 0;
    while (trailing < column.size() && column[column.size() - 1 - trailing] == emptyCell) ++trailing;
    column.erase(column.end() - static_cast<std::ptrdiff_t>(trailing), column.end());
    // As many blank cells go on top as were cut from the bottom, so the column keeps its length.
    // With 5 rows and the last 2 blank, the three filled cells end on row 5. The added cells are
    // 14 spaces because the tab pads the rest.
    column.insert(column.begin(), trailing, repeat(' ', 14));
  }
  writeRows(out, cells);
}

// Each group column re-laid with the item number first and sorted by it.
void writeRowsByQuestionNumber(TextWriter& out, const std::vector<std::string>& rows) {
  std::array<std::vector<std::string>, 3> cells;
  for (int c = 0; c < 3; ++c) {
    const int o = 26 * c;
    auto& column = cells[static_cast<std::size_t>(c)];
    for (const auto& line : rows) {
      const std::string item = mid(line, o + 9, 5);
      // The tie test reads the row's first 6 characters. The copied score comes from the previous
      // new-layout cell, just after its 5-character item number. This runs before the sort, while
      // the previous cell is still the row above.
      std::string score = mid(line, o + 1, 8);
      // An item sharing its score with the item above repeats that score.
      if (isBlank(mid(line, o + 1, 6)) && !isBlank(item) && !column.empty())
        score = padRight(mid(column.back(), 6, 8), 8);
      const std::string rest = c == 2 ? midToEnd(line, o + 14) : mid(line, o + 14, 13);
      column.push_back(item + score + rest);
    }
  }
  // The N of a negative code moves in front of its letter (not in the third column).
  for (int c = 0; c < 2; ++c)
    for (auto& cell : cells[static_cast<std::size_t>(c)])
      if (charAt(cell, 5) == 'N')
        cell = mid(cell, 1, 4) + " " + mid(cell, 6, 8) + "N" + mid(cell, 14, 1) + midToEnd(cell, 16);
  // A stable sort on the first three characters, compared as text, so cells with equal keys keep
  // their percent-right order.
  for (auto& column : cells)
    std::stable_sort(column.begin(), column.end(),
                     [](const std::string& a, const std::string& b) { return left(a, 3) < left(b, 3); });
  writeRows(out, cells);
}

std::string reliabilityLabel(const std::string& line) { return startsWith(line, "KR20") ? "KR20     " : "ALPHA    "; }

bool isReliabilityLine(const std::string& line) { return startsWith(line, "KR20") || startsWith(line, "ALPHA"); }

void writeSummaryByPercentRight(TextWriter& out, LineReader& in) {
  while (!in.atEnd()) {
    const std::string line = in.read();
    if (isReliabilityLine(line)) {
      // A negative reliability in group 1 (column 10) or group 2 (column 36) becomes " - ", padded
      // to that field's width. Group 3 and the test value are copied unchanged.
      out.writeLine(reliabilityLabel(line) +
                    (negativeAt(line, 10, 5) ? " -   " + repeat(' ', 21) : mid(line, 10, 26)) +
                    (negativeAt(line, 36, 5) ? " -   " + repeat(' ', 20) : mid(line, 36, 25)) +
                    midToEnd(line, 61));
    } else {
      out.writeLine(line);
    }
    // The "S   " line is the last one copied. The rule and legend after it are left for
    // writeProfile.
    if (startsWith(line, "S   ")) break;
  }
}

void writeSummaryByQuestionNumber(TextWriter& out, LineReader& in) {
  // COUNT and AVERAGE: one column inserted after column 8, column 68 dropped.
  for (int i = 0; i < 2 && !in.atEnd(); ++i) {
    const std::string line = in.read();
    out.writeLine(mid(line, 1, 8) + mid(line, 8, 60) + midToEnd(line, 69));
  }
  while (!in.atEnd()) {
    const std::string line = in.read();
    if (startsWith(line, "-----")) {
      out.writeLine(line);
    } else if (isReliabilityLine(line)) {
      out.writeLine(reliabilityLabel(line) +
                    (negativeAt(line, 10, 5) ? "  -   " + repeat(' ', 21) : mid(line, 9, 27)) +
                    (negativeAt(line, 36, 5) ? " -   " + repeat(' ', 20) : mid(line, 36, 25)) +
                    mid(line, 61, 8) + midToEnd(line, 70));
    } else {
      // The other lines get a space after column 7 and lose column 69, so their width stays the
      // same.
      out.writeLine(mid(line, 1, 7) + " " + mid(line, 8, 61) + midToEnd(line, 70));
    }
    if (startsWith(line, "S   ")) break;
  }
}

// The level page closes with the two score tables instead of the summary block
// when the run's level line came from the answer file before any was
// generated: they stand in the summary's place, whole and unchanged, without
// their inner page feed and bottom margin.
void writeScoreTablesInPlace(TextWriter& out, LineReader& in) {
  std::vector<std::string> lines;
  while (!in.atEnd()) {
    std::string line = in.read();
    if (line != "\f") lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The tables' closing blank lines are already gone by this point. A last rule is removed because
  // writeValidity starts with its own.
  if (!lines.empty() && startsWith(lines.back(), "-----")) lines.pop_back();  // the validity rule follows
  for (const auto& line : lines) out.writeLine(line);
}

void writeValidity(const RunResults& results, TextWriter& out) {
  const auto& counts = results.levelPage->observedLetterCounts;
  const double m = results.stages[0].itemSummary->itemCount;
  out.dashes(kRule);
  out.writeLine("S VALIDITY   A & >    B & >    C & >    D & >    E & >    (OB and EX > 5)");
  const double shares[] = {0.01, 0.05, 0.10, 0.20, 0.50};
  std::string line = "OB/EX       ";
  int observed = 0;
  // Observed counts accumulate: A, then A and B, and so on. Each is set against m times 1%, 5%,
  // 10%, 20% and 50%, rounded, so 40 items give 0, 2, 4, 8 and 20.
  for (int i = 0; i < 5; ++i) {
    observed += counts[static_cast<std::size_t>(i)];
    line += format(observed, i == 0 ? "@@@/" : "  @@@/") + format(wholePart(m * shares[i] + 0.5), "!@@@");
  }
  out.writeLine(line + "   (and OB => 2EX)");
}

void writeProfile(const RunResults& results, TextWriter& out, const std::vector<std::string>& levelTable,
                  ProfileKind kind) {
  LineReader in(levelTable);
  in.read();
  const std::string titleLine = in.read();
  out.tab(25);
  out.writeLine("OPTIMIZED DISCRIMINATION");
  out.writeLine(kind == ProfileKind::ByPercentRight
                    ? "                TEST PERFORMANCE PROFILE - BY PERCENT RIGHT"
                    : "               TEST PERFORMANCE PROFILE - BY QUESTION NUMBER");
  out.tab(3);
  // The last five characters of the title line, "4.1a]", are cut and replaced by "D1]", giving
  // "[TABLE D1]".
  out.writeLine(left(titleLine, std::max(static_cast<int>(titleLine.size()) - 5, 0)) + "D1]");
  for (int i = 3; i <= 6; ++i) out.writeLine(in.read());
  out.writeLine(kind == ProfileKind::ByPercentRight
                    ? "PCT RAW ITEM S  COMMENT   PCT RAW ITEM S  COMMENT   PCT RAW ITEM S  COMMENT"
                    : "ITEM PCT RAW S  COMMENT   ITEM PCT RAW S  COMMENT   ITEM PCT RAW S  COMMENT");
  in.read();
  out.writeLine(in.read());

  const auto rows = readRowLines(in);
  if (kind == ProfileKind::ByPercentRight)
    writeRowsByPercentRight(out, rows);
  else
    writeRowsByQuestionNumber(out, rows);

  // The level page has an "S   " line only when it closed with the summary block.
  const bool summary = in.ahead("S   ");
  if (summary) {
    out.writeLine("TEST--" + repeat('-', 69));
    if (kind == ProfileKind::ByPercentRight)
      writeSummaryByPercentRight(out, in);
    else
      writeSummaryByQuestionNumber(out, in);
  } else {
    out.dashes(kRule);
    writeScoreTablesInPlace(out, in);
  }

  writeValidity(results, out);
  if (summary) {
    // After the summary come the rule and the seven legend lines, eight lines in all.
    for (int i = 0; i < 8 && !in.atEnd(); ++i) out.writeLine(in.read());
  } else {
    out.dashes(kRule);
    for (const auto& line : levelPageLegend(results.scoringMode)) out.writeLine(line);
  }
}

}  // namespace

void writeDiscriminationPage1(const RunResults& results, TextWriter& out) {
  const OptionSettings& options = results.options;
  // The profiles are laid out from the level page's lines.
  TextWriter levelPage;
  levelPage.openMemory();
  writeLevelPage(results, levelPage);
  const std::vector<std::string> levelLines = splitLines(levelPage.text());

  const bool byDifficulty = options.page1Dis == "By Item Difficulty";
  const bool byNumber = options.page1Dis == "By Item Number";
  const bool both = !byDifficulty && !byNumber;
  const bool allPages = options.pages1234 != "1";

  if (!byNumber) {
    writeProfile(results, out, levelLines, ProfileKind::ByPercentRight);
    // A Page1Dis value other than the two texts asks for both profiles. A page feed follows the
    // first profile when the second follows it or more pages follow. The second profile gets one
    // only when more pages follow.
    if (allPages || both) out.pageFeed();
  }
  if (!byDifficulty) {
    writeProfile(results, out, levelLines, ProfileKind::ByQuestionNumber);
    if (allPages) out.pageFeed();
  }
}

}  // namespace veltrane
