/*
 * Turns the psychometrics switches into a request for analysePsychometrics.
 * takePsychometricsOption reads one switch per call into PsychometricsOptions, and
 * psychometricsUsageProblem then checks the switches taken together. Once the students and the
 * roster are read, computePsychometrics builds the request. The Roster overload reduces the roster
 * to a lookup of the DIF column and hands over to the RosterLookup overload. That overload rejects
 * knowledge-and-judgment scoring, merges the cuts, forms the DIF groups, runs the analysis and
 * turns a Rasch failure into an error.
 */
#include "run/psychometrics_options.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/text.h"

namespace veltrane {

// On No, neither i nor options change, so another parser can try args[i]; on Yes with a value, i
// is left on the value it consumed.
OptionTaken takePsychometricsOption(const std::vector<std::string>& args, std::size_t& i,
                                    PsychometricsOptions& options, std::string& error) {
  const std::string& a = args[i];
  // Computed before any ++i: it tells whether args[i + 1] exists to be taken as this switch's
  // value.
  const bool hasValue = i + 1 < args.size();
  if (a == "--rasch") {
    options.rasch = true;
  } else if (a == "--dif-no-correction") {
    options.difCorrection = false;
  } else if (a == "--dif") {
    if (!hasValue) {
      error = "--dif needs a roster column (COLUMN or COLUMN=REF,FOCAL)";
      return OptionTaken::Error;
    }
    // A second --dif is an error; it never replaces the first.
    if (options.dif) {
      error = "--dif: one column at a time";
      return OptionTaken::Error;
    }
    // An empty result means parseDifRequest failed, and the message it put in `error` is what the
    // caller sees.
    options.dif = parseDifRequest(args[++i], error);
    if (!options.dif) return OptionTaken::Error;
  } else if (a == "--cut") {
    if (!hasValue) {
      error = "--cut needs a percent (0 to 100)";
      return OptionTaken::Error;
    }
    const std::string text = trim(args[++i]);
    double percent = 0;
    std::size_t used = 0;
    // `used` counts the characters stod parsed, so trailing text fails the check below: "50%"
    // parses 2 of 3 characters. An exception sets used to 0, which also fails it.
    try {
      percent = std::stod(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // isfinite rejects "inf" and "nan", which stod accepts as whole numbers.
    if (text.empty() || used != text.size() || !std::isfinite(percent)) {
      error = "--cut: '" + text + "' is not a percent";
      return OptionTaken::Error;
    }
    // Both ends are allowed: 0 and 100 pass. Duplicate cuts are kept here and removed when the
    // request is built.
    if (percent < 0 || percent > 100) {
      error = "--cut: " + text + " is outside 0 to 100";
      return OptionTaken::Error;
    }
    options.cuts.push_back(percent);
  } else {
    return OptionTaken::No;
  }
  return OptionTaken::Yes;
}

std::string psychometricsUsageProblem(const PsychometricsOptions& options) {
  // --dif-no-correction only changes a DIF comparison, so it is an error without --dif.
  if (!options.difCorrection && !options.dif) return "--dif-no-correction needs --dif COLUMN";
  return {};
}

namespace {

std::optional<DifGroups> difGroups(const DifRequest& request, const ItemAnalysisInput& input,
                                   const RosterLookup* roster, const std::string& rosterName, std::string& error) {
  if (!roster) {
    error = "--dif " + request.column + " needs a roster: there is no " + rosterName;
    return std::nullopt;
  }
  // A negative index means the roster lacks the column; the message lists the roster's columns,
  // comma-separated.
  if (roster->column(request.column) < 0) {
    std::string names;
    for (const auto& c : roster->columns) names += (names.empty() ? "" : ", ") + c;
    error = "the roster " + rosterName + " has no column '" + request.column + "' (its columns: " + names + ")";
    return std::nullopt;
  }
  // Reads column 0 of the lookup, which is the DIF column when it is the first column the lookup
  // was built with.
  return groupStudents(request, roster->cells(input.ids, 0), error);
}

}  // namespace

std::optional<Psychometrics> computePsychometrics(const PsychometricsOptions& options, const ItemAnalysisInput& input,
                                                  const Roster* roster, const std::string& rosterName,
                                                  std::string& error, std::vector<std::string>& notes) {
  // The cast selects the RosterLookup overload; a bare nullptr would match both overloads and not
  // compile. With no DIF request, no lookup is built.
  if (!roster || !options.dif) return computePsychometrics(options, input, static_cast<const RosterLookup*>(nullptr),
                                                           rosterName, error, notes);
  // Only the DIF column is looked up, so it is column 0 for difGroups.
  const RosterLookup lookup = rosterLookup(*roster, {options.dif->column});
  return computePsychometrics(options, input, &lookup, rosterName, error, notes);
}

std::optional<Psychometrics> computePsychometrics(const PsychometricsOptions& options, const ItemAnalysisInput& input,
                                                  const RosterLookup* roster, const std::string& rosterName,
                                                  std::string& error, std::vector<std::string>& notes) {
  if (input.scoringMode == ScoringMode::KnowledgeAndJudgment) {
    // The message names the first statistic asked for, checked in the order Rasch, DIF, then
    // decision consistency.
    error = std::string(options.rasch ? "Rasch measures are" : options.dif ? "DIF is" : "decision consistency is") +
            " not offered under knowledge-and-judgment scoring (they need right/wrong answers)";
    return std::nullopt;
  }
  PsychometricsRequest request;
  request.rasch = options.rasch;
  request.difCorrection = options.difCorrection;
  // The cuts of the grade key (its lowest grade starts at 0: no cut) and --cut.
  if (input.gradeKey)
    for (const auto& entry : input.gradeKey->entries)
      if (entry.cutOff > 0) request.cuts.push_back(entry.cutOff);
  request.cuts.insert(request.cuts.end(), options.cuts.begin(), options.cuts.end());
  // Highest first, and unique drops exact repeats. Grade-key cuts 90, 80, 70 with --cut 80 --cut
  // 65 give 90, 80, 70, 65.
  std::sort(request.cuts.begin(), request.cuts.end(), std::greater<>());
  request.cuts.erase(std::unique(request.cuts.begin(), request.cuts.end()), request.cuts.end());
  if (options.dif) {
    request.dif = difGroups(*options.dif, input, roster, rosterName, error);
    if (!request.dif) return std::nullopt;
    // A label of -1 marks a student in neither group; such students only produce a note, not an
    // error.
    const auto outside = std::count(request.dif->labels.begin(), request.dif->labels.end(), -1);
    if (outside > 0)
      notes.push_back(std::to_string(outside) + (outside == 1 ? " student is" : " students are") + " in neither '" +
                      request.dif->reference + "' nor '" + request.dif->focal + "' of " + request.dif->column +
                      " (not in the roster, no value, or another value): left out of the DIF comparison");
  }
  Psychometrics p = analysePsychometrics(input, request);
  // p.rasch is only checked when present; a Rasch result that is not ok stops the run with its
  // problem text.
  if (p.rasch && !p.rasch->ok()) {
    error = p.rasch->problem;
    return std::nullopt;
  }
  return p;
}

}  // namespace veltrane
