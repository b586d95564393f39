/*
 * Checks each regrade decision against the test and applies it to the scoring rule in two passes:
 * key changes first, then accept, credit and drop, so an accepted letter is compared with the key
 * in force. One shared check covers the question number, whether the item is scored, the letters,
 * and key agreement across versions. The first failing decision ends the run, and the rule keeps
 * whatever was applied before it.
 */
#include "analysis/regrade.h"

#include <algorithm>

namespace veltrane {

namespace {

using Kind = RegradeDecision::Kind;

std::string letterName(char c) { return std::string(1, c); }

}  // namespace

std::optional<DecisionProblem> applyDecisions(ScoringRule& rule, const std::vector<RegradeDecision>& decisions,
                                              const std::string& scored, int widestOption) {
  const int items = rule.itemCount();
  // The last allowed letter: widestOption 5 gives 'A' + 4 = 'E'; zero or negative counts are
  // raised to 1, which allows only A.
  const char widest = static_cast<char>('A' + std::max(widestOption, 1) - 1);
  auto check = [&](const RegradeDecision& d) -> std::optional<std::string> {
    const std::string q = std::to_string(d.question);
    if (d.question < 1 || d.question > items)
      return "question " + q + " is out of range: the test has questions 1 to " + std::to_string(items);
    // Question q sits at index q - 1 of scored; a string too short to reach it counts as not
    // scored.
    if (static_cast<std::size_t>(d.question) > scored.size() || scored[static_cast<std::size_t>(d.question - 1)] != '1')
      return "question " + q + " is not scored: the weight line leaves it out";
    for (char c : d.letters) {
      // Tested before the range check, so the several-marks letter gets its own message.
      if (c == kSeveralMarks)
        return "question " + q + ": " + letterName(c) + " stands for several marks, not an option; the test's options are A to " +
               letterName(widest);
      if (c < 'A' || c > widest)
        return "question " + q + ": no student could mark " + letterName(c) + ", the test's options are A to " +
               letterName(widest);
    }
    // Accept and key change compare letters with version 0's key, so every version must share that
    // key; credit and drop skip this test.
    if (d.kind == Kind::Accept || d.kind == Kind::Key) {
      for (int v = 1; v < rule.versionCount(); ++v)
        if (rule.keyLetter(v, d.question) != rule.keyLetter(0, d.question))
          return "question " + q + " has a different key in each version (" + letterName(rule.keyLetter(0, d.question)) +
                 "/" + letterName(rule.keyLetter(v, d.question)) + "): only credit or drop can apply to it";
    }
    return std::nullopt;
  };

  // Key changes first: an accepted letter is judged against the key in force.
  for (const RegradeDecision& d : decisions) {
    if (d.kind != Kind::Key) continue;
    if (auto problem = check(d)) return DecisionProblem{d.line, *problem};
    if (d.letters.size() != 1)
      return DecisionProblem{d.line, "question " + std::to_string(d.question) + ": a key change names one letter"};
    rule.setKey(d.question, d.letters[0]);
  }
  for (const RegradeDecision& d : decisions) {
    if (d.kind == Kind::Key) continue;
    if (auto problem = check(d)) return DecisionProblem{d.line, *problem};
    switch (d.kind) {
      case Kind::Accept:
        if (d.letters.empty())
          return DecisionProblem{d.line, "question " + std::to_string(d.question) + ": accept names no letter"};
        for (char c : d.letters) {
          // Runs after the key pass, so a letter just made the key by a key change is refused
          // here.
          if (c == rule.keyLetter(0, d.question))
            return DecisionProblem{d.line, "question " + std::to_string(d.question) + ": " + letterName(c) +
                                               " is its key already"};
          rule.accept(d.question, c);
        }
        break;
      case Kind::Credit: rule.creditEveryone(d.question); break;
      case Kind::Drop: rule.drop(d.question); break;
      case Kind::Key: break;
    }
  }
  return std::nullopt;
}

std::string decisionLine(const RegradeDecision& d) {
  // Fields are separated by two spaces, and the reason is added only when it is not empty.
  std::string text = std::to_string(d.question) + "  " + decisionText(d) + "  " + d.date;
  if (!d.reason.empty()) text += "  " + d.reason;
  return text;
}

}  // namespace veltrane
