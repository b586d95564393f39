// The six-stage tables of a report: students and grades by stage (TABLES
// R2a/R2b or D2a/D2b), items by stage (R3 or D3) and the statistics of every
// stage (R4 or D4).
#pragma once

#include <string>
#include <vector>

#include "analysis/run_results.h"
#include "core/text_writer.h"

namespace veltrane {

// Writes the six-stage tables of `results` into `out`: with Pages1234
// "All 4" pages 2 and 3, then page 4 for any value but "1"; with "1" nothing.
void writeSixStageTables(const RunResults& results, TextWriter& out);

// The 9-character cell of TABLE R4/D4 line `line` (1 TESTS .. 22 SEM%) for a
// stage with items: "" where the stage has no such line (ALPHA beside alpha),
// the dash cell where the value is undefined.
std::string summaryCell(const RunResults& results, const StageResults& stage, int line);

// The grade rows of TABLE R2b/D2b, top grade first: a row is printed once a
// stage reached it, with its label and per stage the count ("X" per student,
// "XX012XX" from 8 on), or the empty cell where the stage did not reach it.
std::vector<std::string> gradeRows(const RunResults& results);

}  // namespace veltrane
