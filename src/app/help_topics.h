// The nine topics of the help window (F1). Lines break with a line feed.
#pragma once

#include <array>
#include <string>

namespace veltrane {

inline constexpr int kHelpTopicCount = 9;

extern const char* const kHelpCaption;   // "Veltrane    HELP"
extern const char* const kHelpNote;      // the note at the top right

// Topic n (1..9): its whole text; its first line is its title.
const std::array<std::string, kHelpTopicCount + 1>& helpTopics();

// Topics 2, 4 and 9 hold aligned sample lines and are shown in a fixed-width font.
bool helpTopicIsMonospaced(int topic);

}  // namespace veltrane
