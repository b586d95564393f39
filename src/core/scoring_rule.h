// Which marks earn a question's point: the one rule every scoring path asks.
// Key preparation builds it from the key line(s), the weight line and the
// teacher's regrade decisions; stage scoring, the report's statistics, the
// reliability ranking, the item analysis and `stats` score through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The mark written for an answer with several marks. It is never a key
// letter, so it always scores as wrong; it is counted on its own, like a
// blank, and is never one of a test's options.
inline constexpr char kSeveralMarks = 'Z';
// A test has at most ten options, A to J.
inline constexpr int kMaxOptionLetters = 10;

// How many options a test has: A to the widest letter among `lettersSeen`
// (bit c for the letter 'A' + c), several marks and letters beyond J aside.
// 4 for A..D; 0 when no option letter was seen.
int optionLetterCount(std::uint32_t lettersSeen);
// The bits of optionLetterCount for the letters A..Z in `marks` (any text of
// marks or key letters; other characters are skipped).
std::uint32_t lettersIn(std::string_view marks);

// One teacher decision on one question, as the decisions file states it.
struct RegradeDecision {
  enum class Kind { Accept, Credit, Drop, Key };
  int question = 0;      // item number as the analysis shows it (column - 10)
  Kind kind = Kind::Accept;
  std::string letters;   // Accept: one or more letters; Key: one letter; else ""
  std::string date;      // YYYY-MM-DD
  std::string reason;    // may be ""
  int line = 0;          // line in the decisions file; 0 when not read from one
};

// "accept", "credit", "drop" or "key".
const char* decisionWord(RegradeDecision::Kind kind);
// What a teacher reads: "accept also B, D", "credit everyone", "drop", "key C".
std::string decisionText(const RegradeDecision& d);

class ScoringRule {
 public:
  // 2 right, 1 omitted, 0 wrong: the response codes of stage scoring.
  enum Code : int { Wrong = 0, Omitted = 1, Right = 2 };

  ScoringRule() = default;
  // keys: one string per version (version 0 first), the key letter of item
  // 1 first; a missing letter accepts nothing.
  ScoringRule(const std::vector<std::string>& keys, int itemCount);

  int itemCount() const { return items_; }
  int versionCount() const { return versions_; }
  bool empty() const { return items_ == 0; }

  // version 0-based (one beyond the keys reads as version 0), item 1-based.
  bool right(int version, int item, char mark) const {
    if (item < 1 || item > items_) return false;
    return (accepted_[slot(version, item)] >> markBit(mark)) & 1u;
  }
  Code code(int version, int item, char mark) const {
    if (right(version, item, mark)) return Right;
    return isBlank(mark) ? Omitted : Wrong;
  }

  // The letters that earn the point, in A..Z order ("" for none).
  std::string acceptedLetters(int version, int item) const;
  // The key letter in force for the version (after a key change).
  char keyLetter(int version, int item) const;
  bool credited(int item) const { return flag(item) & kCredited; }
  bool dropped(int item) const { return flag(item) & kDropped; }

  // The decision edits. `letter` must be A..Z.
  void setKey(int item, char letter);
  void accept(int item, char letter);
  void creditEveryone(int item);
  void drop(int item);

  static bool isBlank(char mark) { return mark == ' ' || mark == '\0'; }

 private:
  static constexpr std::uint8_t kCredited = 1, kDropped = 2;
  static unsigned markBit(char mark) {
    if (mark >= 'A' && mark <= 'Z') return static_cast<unsigned>(mark - 'A');
    return isBlank(mark) ? 26u : 27u;
  }
  std::size_t slot(int version, int item) const {
    const int v = version >= 0 && version < versions_ ? version : 0;
    return static_cast<std::size_t>(v) * static_cast<std::size_t>(items_) + static_cast<std::size_t>(item - 1);
  }
  std::uint8_t flag(int item) const {
    return item >= 1 && item <= items_ ? flags_[static_cast<std::size_t>(item - 1)] : 0;
  }

  int items_ = 0, versions_ = 0;
  std::vector<std::uint32_t> accepted_;  // version x item: bit 0..25 A..Z, 26 blank, 27 any other mark
  std::vector<char> keys_;               // version x item: the key letter as given
  std::vector<std::uint8_t> flags_;      // per item
};

}  // namespace veltrane
