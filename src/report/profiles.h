// Page 1 of a Discrimination report: the test performance profile(s) by
// percent right and/or by question number, laid out from the level page.
#pragma once

#include "analysis/run_results.h"
#include "core/text_writer.h"

namespace veltrane {

// Writes page 1 of `results` (a Discrimination run) into `out`, the profiles
// Page1Dis asks for, each followed by a page feed where more pages follow.
void writeDiscriminationPage1(const RunResults& results, TextWriter& out);

}  // namespace veltrane
