// The assessment lead's statistics of one scored class, right/wrong scoring:
// the Rasch model, conditional SEM per raw score, decision consistency per
// cut and Mantel-Haenszel DIF between two groups of students.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/dif.h"
#include "analysis/rasch.h"
#include "analysis/score_precision.h"

namespace veltrane {

struct ItemAnalysisInput;

// Students of a DIF comparison: labels[i] is 0 (reference), 1 (focal) or -1
// (in neither group) for student i in answer-file order.
struct DifGroups {
  std::string column, reference, focal;
  std::vector<int> labels;
};

struct PsychometricsRequest {
  bool rasch = false;
  std::vector<double> cuts;            // percents, highest first, no repeats
  std::optional<DifGroups> dif;
  bool difCorrection = true;
};

struct DifResult {
  std::string column, reference, focal;
  std::vector<DifItem> items;          // as Psychometrics::itemNumbers
};

struct Psychometrics {
  int k = 0;
  std::vector<int> itemNumbers;        // the scored items (column - 10), in order
  double kr20 = 0, kr21 = 0;
  std::optional<double> keats;         // Keats' factor, none when undefined
  std::optional<RaschFit> rasch;       // when asked
  std::vector<Consistency> consistency;
  std::optional<DifResult> dif;
  std::vector<long> perScore;          // students per raw score 0..k

  double lord(int raw) const { return lordCsem(raw, k); }
};

// One pass over the answers into score groups, then the statistics asked for.
Psychometrics analysePsychometrics(const ItemAnalysisInput& input, const PsychometricsRequest& request);

}  // namespace veltrane
