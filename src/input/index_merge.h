// Mapping one test version onto the reference's question order and option
// letters through their index files.
//
// Index item line: columns 1-3 the question's position in the version,
// 5-7 its number in the source question file (the same in every version),
// 10-14 one option code per answer position A..E (the list ends at the first
// blank); the codes name the source option shown at that position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// One reference question and the version's question with the same source number.
struct QuestionPair {
  int referencePosition = 0;
  int referenceSource = 0;
  std::string referenceCodes;
  int filePosition = 0;
  int fileSource = 0;
  std::string fileCodes;
};

// Sorts both item lists by source number, pairs them rank by rank and
// returns the pairs in the reference's question order.
// REQUIRES: both lists have the same length.
std::vector<QuestionPair> pairQuestions(const std::vector<std::string>& referenceItems,
                                        const std::vector<std::string>& fileItems);

// The line with its items in the pairs' order: its first 10 characters, then
// for each pair the character at column filePosition + 10. A column past the
// end of the line is a blank (an omitted answer), never a shift of the items
// behind it. An empty line (an absent weight or special line) stays "".
std::string reorderLine(std::string_view line, const std::vector<QuestionPair>& pairs);

// For one question: element r - 1 is the reference letter that the version's
// letter r stands for, r = 1 .. j (j = the number of the version's option
// codes). Options are matched through the rank of their codes. When the
// version's lowest code is not "0", "1" or "3": a "2" raises the reference
// letter of rank 1 by five letters, any other code makes the version's letter
// of rank 1 an "X". A version letter without a reference option of the same
// rank maps to "X", which is never a right answer.
std::string optionLetterMap(std::string_view referenceCodes, std::string_view fileCodes);

// The option codes of an item line: columns 10-14 up to the first blank.
std::string optionCodes(std::string_view itemLine);

}  // namespace veltrane
