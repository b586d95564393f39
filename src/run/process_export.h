// Exports beside the report of a Process run.
#pragma once

#include <filesystem>

#include "report/exports.h"
#include "run/process.h"

namespace veltrane {

// After processCommand wrote `run.report` (RESULTS/OptRel.txt or OptDis.txt):
// writes the files of `formats` named after the report beside it and deletes
// that report's export files of every other format, so nothing beside the
// new report was computed from an earlier run. `formats` 0 only deletes.
// The report itself is never touched. The grade files' test title is the
// first answer file's stem unless `extras` names one. `topicsOf`, the first
// answer file, brings in its topics file when there is one; a bad topics
// file is an error of the export.
ExportOutcome exportProcessRun(unsigned formats, const ProcessOutcome& run, ExportExtras extras = {},
                               const std::filesystem::path& topicsOf = {});

}  // namespace veltrane
