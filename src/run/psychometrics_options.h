// The psychometrics switches shared by `veltrane stats` and `veltrane
// process --export`: --rasch, --dif COLUMN[=REF,FOCAL], --dif-no-correction
// and --cut PERCENT (repeatable), turned into a request once the students
// and the roster are known.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/dif_groups.h"
#include "analysis/item_analysis.h"
#include "input/roster.h"

namespace veltrane {

struct PsychometricsOptions {
  bool rasch = false;
  std::vector<double> cuts;         // as given
  std::optional<DifRequest> dif;
  bool difCorrection = true;

  bool any() const { return rasch || !cuts.empty() || dif.has_value(); }
};

enum class OptionTaken { No, Yes, Error };

// Reads the switch at args[i] into `options`, moving i past its value.
// No: not one of ours. Error: `error` holds the usage message.
OptionTaken takePsychometricsOption(const std::vector<std::string>& args, std::size_t& i,
                                    PsychometricsOptions& options, std::string& error);

// A usage problem of the switches taken together ("" when none).
std::string psychometricsUsageProblem(const PsychometricsOptions& options);

// The statistics asked for, or nullopt and a message saying why not
// (knowledge-and-judgment scoring, a DIF column the roster cannot give two
// groups from, a Rasch model that does not converge). `roster` is the
// roster read for the run (none: there is none); `rosterName` names it in
// messages. The cuts are the grade key's (past its lowest grade) and
// --cut's, highest first, once each. `notes` gets what the teacher should
// know but does not stop the run (students left out of the DIF groups).
std::optional<Psychometrics> computePsychometrics(const PsychometricsOptions& options, const ItemAnalysisInput& input,
                                                  const Roster* roster, const std::string& rosterName,
                                                  std::string& error, std::vector<std::string>& notes);
// The same with the roster read as a lookup of the DIF column (the first
// wanted column; none: there is no roster).
std::optional<Psychometrics> computePsychometrics(const PsychometricsOptions& options, const ItemAnalysisInput& input,
                                                  const RosterLookup* roster, const std::string& rosterName,
                                                  std::string& error, std::vector<std::string>& notes);

}  // namespace veltrane
