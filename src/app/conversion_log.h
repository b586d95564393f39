// What the scanner-file converter did, handed to the program it starts
// again: the converter writes RDXTEMP/Conversion.txt, the restarted window
// reads it, shows it and deletes it. Its lines (CR LF):
//   converted SCANNER/206A.TXT -> ANSWERS/206A.ANS (28 students)
//   failed SCANNER/206B.TXT:14: expected 42 fields as on line 1, found 41
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_folder.h"

namespace veltrane {

struct ConversionLog {
  std::vector<std::string> converted;  // one line per answer file written
  std::vector<std::string> failed;     // "file:line: why", or why nothing could be done
};

std::filesystem::path conversionLogPath(const AppFolder& folder);

// Replaces the log (RDXTEMP is made when missing). Returns whether it was written.
bool writeConversionLog(const AppFolder& folder, const ConversionLog& log);

// Reads the log and deletes it, so that a later start does not show it
// again. nullopt when there is none.
std::optional<ConversionLog> takeConversionLog(const AppFolder& folder);

}  // namespace veltrane
