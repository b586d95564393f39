/*
 * Pairs the questions of one test version with the reference's by their source numbers and gives,
 * per question, the reference letter each of the version's letters stands for. pairQuestions comes
 * first; reorderLine and optionLetterMap work from the pairs it returns. Every value is read from
 * fixed columns of an index item line.
 */
#include "input/index_merge.h"

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace veltrane {

namespace {

int fieldValue(std::string_view line, int start) { return static_cast<int>(leadingNumber(mid(line, start, 3))); }

struct SourceOrder {
  int source;
  std::string line;
};

// The stable sort keeps list order among items with the same source number.
std::vector<SourceOrder> bySource(const std::vector<std::string>& items) {
  std::vector<SourceOrder> sorted;
  sorted.reserve(items.size());
  for (const auto& line : items) sorted.push_back({fieldValue(line, 5), line});
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const SourceOrder& a, const SourceOrder& b) { return a.source < b.source; });
  return sorted;
}

// (letter, code) for each code, sorted by code; ties keep the letter order.
std::vector<std::pair<char, char>> codeEntries(std::string_view codes) {
  std::vector<std::pair<char, char>> entries;
  for (std::size_t p = 0; p < codes.size() && p < 5; ++p) {
    // Codes "3102" give (C,'0'), (B,'1'), (D,'2'), (A,'3'): each letter is an answer position,
    // sorted by its code.
    if (codes[p] == ' ') break;
    entries.emplace_back(static_cast<char>('A' + p), codes[p]);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return static_cast<unsigned char>(a.second) < static_cast<unsigned char>(b.second);
  });
  return entries;
}

}  // namespace

std::string optionCodes(std::string_view itemLine) {
  const std::string field = mid(itemLine, 10, 5);
  const auto blank = field.find(' ');
  return blank == std::string::npos ? field : field.substr(0, blank);
}

std::vector<QuestionPair> pairQuestions(const std::vector<std::string>& referenceItems,
                                        const std::vector<std::string>& fileItems) {
  const auto ref = bySource(referenceItems);
  const auto file = bySource(fileItems);
  std::vector<QuestionPair> pairs;
  // Items pair rank by rank after sorting; a longer list's extra items get no pair.
  for (std::size_t r = 0; r < ref.size() && r < file.size(); ++r) {
    QuestionPair p;
    p.referencePosition = fieldValue(ref[r].line, 1);
    p.referenceSource = ref[r].source;
    p.referenceCodes = optionCodes(ref[r].line);
    p.filePosition = fieldValue(file[r].line, 1);
    p.fileSource = file[r].source;
    p.fileCodes = optionCodes(file[r].line);
    pairs.push_back(std::move(p));
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const QuestionPair& a, const QuestionPair& b) {
    return a.referencePosition < b.referencePosition;
  });
  return pairs;
}

std::string reorderLine(std::string_view line, const std::vector<QuestionPair>& pairs) {
  if (line.empty()) return {};
  std::string out = padRight(left(line, 10), 10);
  for (const auto& p : pairs) {
    // The version's item at position 1 stands at column 11, just after the 10-character prefix; a
    // '\0' past the end becomes a blank.
    const char c = charAt(line, p.filePosition + 10);
    out += c == '\0' ? ' ' : c;
  }
  return out;
}

std::string optionLetterMap(std::string_view referenceCodes, std::string_view fileCodes) {
  const auto ref = codeEntries(referenceCodes);
  const auto file = codeEntries(fileCodes);
  const std::size_t j = file.size();

  // With reference codes "0123" and version codes "1032", the reference letters by rank are ABCD
  // and the version's BADC, so the pairs sorted by version letter give "BADC": the version's A
  // stands for reference B.
  std::string refLetters(j, 'X');
  // A reference with fewer codes than the version leaves the remaining letters at 'X'.
  for (std::size_t r = 0; r < j && r < ref.size(); ++r) refLetters[r] = ref[r].first;
  std::string fileLetters(j, ' ');
  for (std::size_t r = 0; r < j; ++r) fileLetters[r] = file[r].first;

  if (j > 0) {
    const char lowest = file[0].second;
    if (lowest != '0' && lowest != '1' && lowest != '3') {
      if (lowest == '2') {
        if (!ref.empty()) refLetters[0] = static_cast<char>(refLetters[0] + 5);
      } else {
        fileLetters[0] = 'X';
      }
    }
  }

  std::vector<std::pair<char, char>> pairs;  // (file letter, reference letter)
  for (std::size_t r = 0; r < j; ++r) pairs.emplace_back(fileLetters[r], refLetters[r]);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string map;
  for (const auto& p : pairs) map += p.second;
  return map;
}

}  // namespace veltrane
