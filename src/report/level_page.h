// The level-of-thinking page (TABLE 4.1a): the three groups of page 1 side by
// side, with the summary block or the two score tables. The performance
// profiles of a Discrimination report are laid out from it.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_results.h"
#include "core/text_writer.h"

namespace veltrane {

// The seven legend lines closing the page (the reliability line by mode).
std::vector<std::string> levelPageLegend(ScoringMode mode);

// Writes the page of `results` (a Discrimination run: levelPage and stage 0's
// statistics present) into `out`.
void writeLevelPage(const RunResults& results, TextWriter& out);

}  // namespace veltrane
