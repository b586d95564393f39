// The nine topics of the help window (F1). Lines break with a line feed.
#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace veltrane {

inline constexpr int kHelpTopicCount = 9;

extern const char* const kHelpCaption;   // "Veltrane    HELP"
extern const char* const kHelpNote;      // the note at the top right

// Topic n (1..9): its whole text; its first line is its title.
const std::array<std::string, kHelpTopicCount + 1>& helpTopics();

// Topics 2, 4 and 9 hold aligned sample lines and are shown in a fixed-width font.
bool helpTopicIsMonospaced(int topic);

// The windows newer than the nine topics, each with its page of the manual
// (docs/ beside the README), which the help window links to.
struct ManualPage {
  const char* window;  // "Scan Sheets", ...
  const char* file;    // "paper.md"
};
extern const std::array<ManualPage, 5> kManualPages;

// The manual's folder for the window program in `programFolder`: installed,
// share/doc/veltrane/docs/ (the window lives in lib/veltrane/); in a build
// folder of the source tree, the tree's docs/. Empty when neither holds the
// pages of kManualPages.
std::filesystem::path manualFolder(const std::filesystem::path& programFolder);

}  // namespace veltrane
