// TABLE R1, page 1 of a Reliability report: the drop table of the
// reliability optimisation, each dropped item with its stage-0 significance
// code, and the legend.
#pragma once

#include <string>

#include "analysis/run_results.h"
#include "core/text_writer.h"

namespace veltrane {

// Writes TABLE R1 of `results` (a Reliability run: the drop table and stage
// 0's item statistics) into `out`. A page feed follows the legend unless
// Pages1234 is "1".
void writeTableR1(const RunResults& results, TextWriter& out);

// How TABLE R1 shows a row: item and percent as three characters (" - " for
// the full test), the reliability to three decimals ("  -  " for the items
// listed at the end); a blank row shows nothing.
struct DropRowTexts {
  std::string item, percent, reliability;
};
DropRowTexts dropRowTexts(const DropRow& row);

}  // namespace veltrane
