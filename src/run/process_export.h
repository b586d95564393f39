// Exports beside the report of a Process run.
#pragma once

#include <filesystem>

#include "report/exports.h"
#include "run/process.h"
#include "run/psychometrics_options.h"

namespace veltrane {

// After processCommand wrote `run.report` (RESULTS/OptRel.txt or OptDis.txt):
// writes the files of `formats` named after the report beside it and deletes
// that report's export files of every other format, so nothing beside the
// new report was computed from an earlier run. `formats` 0 only deletes.
// The report itself is never touched. The grade files' test title is the
// first answer file's stem unless `extras` names one. `topicsOf`, the first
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
