// Exports beside the report of a Process run.
#pragma once

#include <filesystem>

#include "report/exports.h"
#include "run/process.h"
#include "run/psychometrics_options.h"

namespace veltrane {

// After processCommand wrote `run.report` (RESULTS/OptRel.txt or OptDis.txt):
// writes the files of `formats` beside it (the item analysis files named
// after the report, the grade files after the answer file) and deletes
// that report's export files of every other format, so nothing beside the
// new report was computed from an earlier run. `formats` 0 only deletes.
// The report itself and earlier grade files are never touched. The grade files are
// named after the first answer file's stem, which is also their test title,
// unless `extras` names them. `topicsOf`, the first
// answer file, brings in its topics file when there is one; a bad topics
// file is an error of the export.
// `psychometrics` adds the Rasch, DIF and consistency tables (the DIF groups
// from extras.roster; `rosterShown` names it in messages). When they cannot
// be computed, no export file is written (the earlier run's are still
// deleted) and the reason is the outcome's error. Notes start with what
// they are about ("grades: ", "dif: ").
ExportOutcome exportProcessRun(unsigned formats, const ProcessOutcome& run, ExportExtras extras = {},
                               const std::filesystem::path& topicsOf = {},
                               const PsychometricsOptions& psychometrics = {}, const std::string& rosterShown = {});

}  // namespace veltrane
