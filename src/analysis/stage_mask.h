// Reading a StageMask: 10 head characters, then one weight digit per item
// column (11 .. lastColumn). "0", a blank or a missing character means the
// item is not scored in the stage.
#pragma once

#include <string_view>

#include "core/text.h"

namespace veltrane {

// The digit's value: 1..9 for "1".."9", 0 for anything else.
inline int maskDigitValue(char c) { return c >= '1' && c <= '9' ? c - '0' : 0; }

// Whether the mask scores column `column` in the stage.
inline bool scoredInMask(std::string_view mask, int column) { return maskDigitValue(charAt(mask, column)) > 0; }

// Columns 11 .. lastColumn whose digit value is above 0.
inline int countScoredItems(std::string_view mask, int lastColumn) {
  int count = 0;
  for (int col = 11; col <= lastColumn; ++col)
    if (maskDigitValue(charAt(mask, col)) > 0) ++count;
  return count;
}

// The percent one point of a stage with `itemCount` items is worth (the
// small addend keeps 100 / 3 from rounding a full score below 100).
inline float percentPerItem(int itemCount) { return static_cast<float>(100.0 / itemCount + 0.0000003); }

}  // namespace veltrane
