#include "run/psychometrics_options.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>

#include "core/text.h"

namespace veltrane {

OptionTaken takePsychometricsOption(const std::vector<std::string>& args, std::size_t& i,
                                    PsychometricsOptions& options, std::string& error) {
  const std::string& a = args[i];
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
    if (options.dif) {
      error = "--dif: one column at a time";
      return OptionTaken::Error;
    }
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
    try {
      percent = std::stod(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (text.empty() || used != text.size() || !std::isfinite(percent)) {
      error = "--cut: '" + text + "' is not a percent";
      return OptionTaken::Error;
    }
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
  if (!options.difCorrection && !options.dif) return "--dif-no-correction needs --dif COLUMN";
  return {};
}

namespace {

std::string_view trimmedView(std::string_view s) {
  const auto begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

std::optional<DifGroups> difGroups(const DifRequest& request, const ItemAnalysisInput& input, const Roster* roster,
                                   const std::string& rosterName, std::string& error) {
  if (!roster) {
    error = "--dif " + request.column + " needs a roster: there is no " + rosterName;
    return std::nullopt;
  }
  const int column = roster->column(request.column);
  if (column < 0) {
    std::string names;
    for (const auto& c : roster->columns) names += (names.empty() ? "" : ", ") + c;
    error = "the roster " + rosterName + " has no column '" + request.column + "' (its columns: " + names + ")";
    return std::nullopt;
  }
  // One lookup per student among the roster's IDs by their hash, sorted: a
  // flat array keeps a 100,000-student class's lookups in the cache, which a
  // node-based map in the roster's own order does not.
  const int idAt = roster->column("id");
  const auto idColumn = static_cast<std::size_t>(idAt);
  const auto valueColumn = static_cast<std::size_t>(column);
  struct Entry {
    std::size_t hash;
    std::string_view id;          // trimmed, in the roster's cell
    const std::string* value;
    bool operator<(const Entry& o) const { return hash < o.hash; }
  };
  const std::hash<std::string_view> hashOf;
  std::vector<Entry> entries;
  entries.reserve(roster->rows.size());
  for (std::size_t r = 0; idAt >= 0 && r < roster->rows.size(); ++r) {
    const auto& cells = roster->rows[r].cells;
    if (idColumn < cells.size() && valueColumn < cells.size()) {
      const std::string_view id = trimmedView(cells[idColumn]);
      entries.push_back(Entry{hashOf(id), id, &cells[valueColumn]});
    }
  }
  std::sort(entries.begin(), entries.end());
  return groupStudents(
      request, input.ids,
      [&](std::string_view id) -> const std::string* {
        const std::size_t h = hashOf(id);
        for (auto at = std::lower_bound(entries.begin(), entries.end(), Entry{h, {}, nullptr});
             at != entries.end() && at->hash == h; ++at)
          if (at->id == id) return at->value;
        return nullptr;
      },
      error);
}

}  // namespace

std::optional<Psychometrics> computePsychometrics(const PsychometricsOptions& options, const ItemAnalysisInput& input,
                                                  const Roster* roster, const std::string& rosterName,
                                                  std::string& error, std::vector<std::string>& notes) {
  if (input.scoringMode == ScoringMode::KnowledgeAndJudgment) {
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
  std::sort(request.cuts.begin(), request.cuts.end(), std::greater<>());
  request.cuts.erase(std::unique(request.cuts.begin(), request.cuts.end()), request.cuts.end());
  if (options.dif) {
    request.dif = difGroups(*options.dif, input, roster, rosterName, error);
    if (!request.dif) return std::nullopt;
    const auto outside = std::count(request.dif->labels.begin(), request.dif->labels.end(), -1);
    if (outside > 0)
      notes.push_back(std::to_string(outside) + (outside == 1 ? " student is" : " students are") + " in neither '" +
                      request.dif->reference + "' nor '" + request.dif->focal + "' of " + request.dif->column +
                      " (not in the roster, no value, or another value): left out of the DIF comparison");
  }
  Psychometrics p = analysePsychometrics(input, request);
  if (p.rasch && !p.rasch->ok()) {
    error = p.rasch->problem;
    return std::nullopt;
  }
  return p;
}

}  // namespace veltrane
