// What every analysis step works with: the run state, the settings, the
// program folder, the Ui and the clock. Steps take a Context& and touch only
// what they need.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/analysis_run.h"
#include "core/text_writer.h"
#include "core/app_folder.h"
#include "core/settings.h"
#include "core/ui.h"

namespace veltrane {

// Time and date in the short forms the report titles carry. Tests fix them
// so that report pages are reproducible byte for byte.
struct TitleClock {
  std::optional<std::string> fixedTime;  // e.g. "9:05:07 AM"
  std::optional<std::string> fixedDate;  // e.g. "12/13/2026"
  std::string timeText() const;          // "h:mm:ss AM" (12-hour clock)
  std::string dateText() const;          // "m/d/yyyy"
};

inline constexpr const char* kWorkingReportName = "RDXTemp.txt";

struct Context {
  AnalysisRun& run;
  const OptionSettings& options;
  const AppFolder& folder;
  Ui& ui;
  TitleClock clock{};

  // The working name of the report while a run writes it.
  std::filesystem::path resultsPath() const { return folder.results() / kWorkingReportName; }
};

}  // namespace veltrane
