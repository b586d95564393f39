/*
 * Writes and reads back the hand-over file in RDXTEMP. Each converted or failed entry becomes one
 * CR LF line led by its prefix, and reading strips that prefix to sort the lines back into the two
 * lists. A line that starts with neither prefix is dropped.
 */
#include "app/conversion_log.h"

#include <fstream>

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {
const std::string kConverted = "converted ";
const std::string kFailed = "failed ";
}  // namespace

fs::path conversionLogPath(const AppFolder& folder) { return folder.rdxtemp() / "Conversion.txt"; }

bool writeConversionLog(const AppFolder& folder, const ConversionLog& log) {
  std::error_code ec;
  fs::create_directories(folder.rdxtemp(), ec);
  std::ofstream out(conversionLogPath(folder), std::ios::binary | std::ios::trunc);
  for (const auto& line : log.converted) out << kConverted << line << kCrLf;
  for (const auto& line : log.failed) out << kFailed << line << kCrLf;
  out.close();
  // Closing first flushes the buffer, so the stream state also covers the last writes; an open
  // that failed, for example because RDXTEMP could not be made, gives false too.
  return static_cast<bool>(out);
}

std::optional<ConversionLog> takeConversionLog(const AppFolder& folder) {
  std::vector<std::string> lines;
  const fs::path path = conversionLogPath(folder);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || !readTextLines(path, lines)) return std::nullopt;
  fs::remove(path, ec);
  ConversionLog log;
  for (const auto& line : lines) {
    if (startsWith(line, kConverted)) log.converted.push_back(line.substr(kConverted.size()));
    if (startsWith(line, kFailed)) log.failed.push_back(line.substr(kFailed.size()));
  }
  return log;
}

}  // namespace veltrane
