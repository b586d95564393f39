/*
 * Reads PXOpt.INI into OptionSettings. loadOptionSettings falls back to defaults when the file is
 * missing or cannot be read. Otherwise applyOptionLines walks the lines, skipping comments and
 * section headers, and hands each "Key=Value" to storeOptionValue, which decodes the known keys
 * into fields. Keys that appear on no line keep the values the settings already had.
 */
#include "app/options_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

const char* const kManualInstructionText =
    "Select (1) Answer File(s) to process. If none, click Load Ans. "
    "Select a (2) Reference File, if needed.  If none, Click Load Ref. "
    "Click (3) Process.  New results overwrite old. "
    "Double click to view, edit, or print any file or report.";

bool storeOptionValue(const std::string& key, const std::string& value, OptionSettings& s) {
  if (key == "Demo1") {
    const std::string head = left(value, 5);
    // Only the first five characters of the value are compared; any other value, an empty one
    // included, gives 0.
    s.demoMode = head == "One a" ? 1 : head == "One s" ? 2 : head == "Two a" ? 3 : head == "Two s" ? 4 : 0;
  } else if (key == "DiscrimLevel1") {
    // The three prefixes are tried in this order; any value matching none of them gives code 3.
    if (left(value, 4) == "1-5%")
      s.discrimLevelCode = 0;
    else if (left(value, 5) == "1-10%")
      s.discrimLevelCode = 1;
    else if (left(value, 5) == "1-20%")
      s.discrimLevelCode = 2;
    else
      s.discrimLevelCode = 3;
  } else if (key == "Mastery1") {
    // "90%": the value without its last character, a whole percent; a hand
    // edit beyond 0..100 is held there (and never overflows the int).
    const double percent = leadingNumber(left(value, static_cast<int>(value.size()) - 1));
    // Example: "92.6%" drops "%", reads 92.6 and rounds to 93; "150%" is held at 100.
    s.masteryPercent = static_cast<int>(std::nearbyint(std::clamp(percent, 0.0, 100.0)));
  } else if (key == "GradeKey") {
    s.gradeKey = value;
  } else if (key == "Optimize") {
    s.optimize = value;
  } else if (key == "Page1Dis") {
    s.page1Dis = value;
  } else if (key == "Page1Rel") {
    s.page1Rel = value;
  } else if (key == "Pages1234") {
    s.pages1234 = value;
  } else if (key == "Export") {
    s.exportFormats = value;
  } else if (key == "AdvAnaly") {
    s.advAnaly = left(value, 4);
  } else {
    return false;
  }
  return true;
}

bool loadOptionSettings(const AppFolder& folder, OptionSettings& settings, Ui& ui) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder.optionsFile(), ec) || !readTextLines(folder.optionsFile(), lines)) {
    // hasActiveSections is carried across the reset, so a missing file does not clear what an
    // earlier read found.
    const bool active = settings.hasActiveSections;
    settings = defaultOptionSettings();
    settings.hasActiveSections = active;
    return false;
  }
  applyOptionLines(lines, settings, ui);
  return true;
}

void applyOptionLines(const std::vector<std::string>& lines, OptionSettings& settings, Ui& ui) {
  for (const std::string& raw : lines) {
    std::string line = trimSpace(raw);
    if (line.empty() || line.front() == ';') continue;
    if (auto semi = line.find(';'); semi != std::string::npos) line = trimRight(line.substr(0, semi));
    // A line that ends in ".1" once its comment is cut is taken as an active section header and is
    // never stored, whatever comes before it.
    if (endsWith(line, ".1")) {
      settings.hasActiveSections = true;
      continue;
    }
    // Inactive headers of the form "[Name]" are skipped without a message.
    if (line.front() == '[' && line.back() == ']') continue;
    const auto eq = line.find('=');
    // A line without "=" names no key; it changes nothing.
    const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    // Example: "Colour=Red" and a bare "Verbose" each give one message naming the key, and neither
    // changes any setting.
    if (eq == std::string::npos || !storeOptionValue(key, value, settings))
      ui.message("PXOpt.INI Parameter Error", "Will use default value for " + key, Icon::Information);
  }
}

}  // namespace veltrane
