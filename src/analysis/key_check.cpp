/*
 * Checks the answer key before anything is scored. keyLineFault walks the question columns and
 * returns a message naming the first column that is scored but holds neither a capital letter nor
 * a digit 1 to 9, or the first digit in a key that also holds scored letters. checkKeyLines picks
 * the weight line the same way prepareKey does. It checks the main key and then each version key,
 * stopping at the first fault, then shows a critical "Data Error" message and throws
 * ProgramEnd{1}.
 */
#include "analysis/key_check.h"

#include "analysis/key_prep.h"
#include "core/program_end.h"
#include "core/text.h"

namespace veltrane {

namespace {

bool unscoredWeight(char c) { return c == ' ' || c == '\0' || c == 'G' || c == 'H'; }
bool keyLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool keyDigit(char c) { return c >= '1' && c <= '9'; }
// Below "A" and not a blank: the digit reading takes the whole key.
bool readAsDigit(char c) { return c != ' ' && c != '\0' && static_cast<unsigned char>(c) < 'A'; }

// Blank and NUL both read as "a blank" in the message; any other character is shown in quotes.
std::string shown(char c) {
  if (c == ' ' || c == '\0') return "a blank";
  return std::string{'"', c, '"'};
}

}  // namespace

std::optional<std::string> keyLineFault(std::string_view keyLine, std::string_view weightLine, int lastColumn) {
  // The weight line goes through convertDigits first, so a digit weight line is compared in its
  // letter form, as prepareKey later reads it.
  const std::string weight = weightLine.empty() ? std::string() : convertDigits(weightLine, 11, lastColumn);
  auto scored = [&](int col) { return weight.empty() || !unscoredWeight(charAt(weight, col)); };
  bool digits = false, letters = false;
  for (int col = 11; col <= lastColumn; ++col) {
    const char c = charAt(keyLine, col);
    if (scored(col) && !keyLetter(c) && !keyDigit(c)) {
      const std::string q = std::to_string(col - 10);
      return "The answer key line has " + shown(c) + " at question " + q +
             ".  Each question's right answer is a capital letter A, B, C ... in its column.  To leave question " + q +
             " unscored, put a blank, G or H in its column of the weight line (999000222).";
    }
    // A digit counts in any column, scored or not, because convertDigits rewrites the whole range;
    // letters count only where scored.
    digits = digits || readAsDigit(c);
    letters = letters || (scored(col) && keyLetter(c));
  }
  // A second pass names the leftmost digit. For the columns "A2C", both flags are set and the
  // message names "2" at question 2.
  if (digits && letters)
    for (int col = 11; col <= lastColumn; ++col)
      if (readAsDigit(charAt(keyLine, col)))
        return "The answer key line has " + shown(charAt(keyLine, col)) + " at question " + std::to_string(col - 10) +
               " among letters: the digits 1 to 9 stand for A to I only in a key written wholly in digits.  Write "
               "each question's right answer as a capital letter A, B, C ...";
  return std::nullopt;
}

void checkKeyLines(Context& ctx) {
  const AnalysisRun& run = ctx.run;
  std::string weight = lineOr(run.answerLines, run.keyLineIndex + 1);
  // A following line counts as the weight line only if it starts with "999" and has "222" at
  // columns 7 to 9; otherwise every question is scored.
  if (!(startsWith(weight, "999") && mid(weight, 7, 3) == "222")) weight.clear();
  std::optional<std::string> fault = keyLineFault(run.keyLine, weight, run.lastColumn);
  // Each version's own key (after its 4-character count field), as far as it goes.
  for (std::size_t v = 1; !fault && v < run.versionKeys.size(); ++v) {
    const std::string key = midToEnd(run.versionKeys[v], 5);
    // The range stops at the version key's trimmed length, so a short version key is not faulted
    // for the blank columns past its end.
    fault = keyLineFault(key, weight, std::min(run.lastColumn, static_cast<int>(trimRight(key).size())));
  }
  if (!fault) return;
  ctx.ui.message("Data Error", *fault, Icon::Critical);
  throw ProgramEnd{1};
}

}  // namespace veltrane
