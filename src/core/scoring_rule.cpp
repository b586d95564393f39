/*
 * Builds and edits per-version, per-item bit sets of accepted marks, and puts decisions into
 * words. The constructor fills accepted_ and keys_ from the key strings. Each decision edit then
 * changes an item in every version at once. right() and code() read the bits through slot(), while
 * credit and drop are also kept in flags_.
 */
#include "core/scoring_rule.h"

namespace veltrane {

// The result is the highest option bit set plus one, so A, B and D (0b1011) give 4; bits above J,
// several marks included, are never tested.
int optionLetterCount(std::uint32_t lettersSeen) {
  int count = 0;
  for (int c = 0; c < kMaxOptionLetters; ++c)
    if (lettersSeen >> c & 1u) count = c + 1;
  return count;
}

std::uint32_t lettersIn(std::string_view marks) {
  std::uint32_t seen = 0;
  for (char c : marks)
    if (c >= 'A' && c <= 'Z') seen |= 1u << (c - 'A');
  return seen;
}

const char* decisionWord(RegradeDecision::Kind kind) {
  switch (kind) {
    case RegradeDecision::Kind::Accept: return "accept";
    case RegradeDecision::Kind::Credit: return "credit";
    case RegradeDecision::Kind::Drop: return "drop";
    case RegradeDecision::Kind::Key: return "key";
  }
  return "";
}

std::string decisionText(const RegradeDecision& d) {
  switch (d.kind) {
    case RegradeDecision::Kind::Accept: {
      std::string text = "accept also ";
      for (std::size_t i = 0; i < d.letters.size(); ++i) {
        if (i) text += ", ";
        text += d.letters[i];
      }
      return text;
    }
    case RegradeDecision::Kind::Credit: return "credit everyone";
    case RegradeDecision::Kind::Drop: return "drop";
    case RegradeDecision::Kind::Key: return "key " + d.letters;
  }
  return "";
}

ScoringRule::ScoringRule(const std::vector<std::string>& keys, int itemCount)
    : items_(itemCount > 0 ? itemCount : 0), versions_(keys.empty() ? 1 : static_cast<int>(keys.size())) {
  const auto cells = static_cast<std::size_t>(versions_) * static_cast<std::size_t>(items_);
  accepted_.assign(cells, 0u);
  keys_.assign(cells, ' ');
  flags_.assign(static_cast<std::size_t>(items_), 0);
  for (int v = 0; v < static_cast<int>(keys.size()); ++v) {
    const std::string& key = keys[static_cast<std::size_t>(v)];
    for (int item = 1; item <= items_ && static_cast<std::size_t>(item) <= key.size(); ++item) {
      const char letter = key[static_cast<std::size_t>(item - 1)];
      keys_[slot(v, item)] = letter;
      // A blank key accepts nothing; any other character accepts its kind of
      // mark (a letter itself, a non-letter any non-letter mark).
      if (!isBlank(letter)) accepted_[slot(v, item)] = 1u << markBit(letter);
    }
  }
}

std::string ScoringRule::acceptedLetters(int version, int item) const {
  std::string letters;
  if (item < 1 || item > items_) return letters;
  const std::uint32_t bits = accepted_[slot(version, item)];
  // Only bits 0..25 are listed, so a credited item shows A..Z without its blank and other-mark
  // bits.
  for (unsigned b = 0; b < 26; ++b)
    if ((bits >> b) & 1u) letters += static_cast<char>('A' + b);
  return letters;
}

char ScoringRule::keyLetter(int version, int item) const {
  return item >= 1 && item <= items_ ? keys_[slot(version, item)] : ' ';
}

// The edits keep a credited question's "everything right" whatever came before.
void ScoringRule::setKey(int item, char letter) {
  // item must lie in 1..itemCount: unlike right() and keyLetter(), the edits check no range.
  for (int v = 0; v < versions_; ++v) {
    std::uint32_t& bits = accepted_[slot(v, item)];
    const char old = keys_[slot(v, item)];
    if (old >= 'A' && old <= 'Z') bits &= ~(1u << markBit(old));
    bits |= 1u << markBit(letter);
    keys_[slot(v, item)] = letter;
  }
}

void ScoringRule::accept(int item, char letter) {
  for (int v = 0; v < versions_; ++v) accepted_[slot(v, item)] |= 1u << markBit(letter);
}

void ScoringRule::creditEveryone(int item) {
  flags_[static_cast<std::size_t>(item - 1)] |= kCredited;
  // 0x0FFFFFFF sets bits 0..27, so every letter, a blank and any other mark score Right in every
  // version.
  for (int v = 0; v < versions_; ++v) accepted_[slot(v, item)] = 0x0FFFFFFFu;
}

// right() still scores a dropped item by its bits; only dropped() shows the drop.
void ScoringRule::drop(int item) { flags_[static_cast<std::size_t>(item - 1)] |= kDropped; }

}  // namespace veltrane
