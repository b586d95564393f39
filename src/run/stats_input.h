// What `veltrane stats` analyses: answer files read without the report's
// 200-student and 200-question limits. Every input format the stats command
// accepts is read through readStatsInput, so other formats plug in here.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/item_analysis.h"
#include "core/settings.h"

namespace veltrane {

// A file that cannot be analysed; what() names the file and the reason.
struct StatsInputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the answer files (at most 26), in order, into one class: each file is a version
// with its own key line (digits converted as key preparation does; the
// lines after a file's first blank line are notes), the weight line and the
// scoring code of the first file count, and the options' AdvAnaly,
// mastery percent and grade key apply. The key line of the first file sets
// the number of item columns. Streams each file twice (key first, then the
// students), so memory holds only the compact answers.
// The regrade decisions kept beside the first file apply (withDecisions).
// Throws StatsInputError for a file that cannot be read, has no key line,
// no item or no student, or scores no item, and for decisions that cannot
// be applied (FILE:LINE: why).
ItemAnalysisInput readStatsInput(const std::vector<std::filesystem::path>& files, const OptionSettings& options,
                                 bool withDecisions = true);

// An answer file's bytes already in memory; `name` stands for the file in
// messages.
struct AnswerText {
  std::filesystem::path name;
  std::string text;
};

// As above, for files held in memory: no decisions or topics are read
// (nothing lies beside them), unless `besideFirst`: then files.front().name
// is a real answer file's path and those beside it apply.
ItemAnalysisInput readStatsInput(const std::vector<AnswerText>& files, const OptionSettings& options,
                                 bool besideFirst = false);

}  // namespace veltrane
