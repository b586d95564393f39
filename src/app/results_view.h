// The results view of the desktop (after Process): what it shows, decided
// here without a toolkit. The Qt window renders the charts' SVG text and
// lists the flagged items as given; it computes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/item_analysis.h"

namespace veltrane {

struct ResultsChart {
  std::string name;  // stable name of the chart: "histogram", "map", "reliability", "trace-<item>"
  std::string svg;   // one complete <svg> element (report/svg_charts.h); "" when `note` stands instead
  int item = 0;      // the item of an option trace; 0 for the other charts
  std::string note;  // a line in place of a chart that would say nothing (a trace where everyone was right)
};

struct FlaggedItemRow {
  int item = 0;
  std::string key, p, rIt, rIr;  // as shown; numbers with 2 or 3 decimals
  std::string flags;              // in plain words, "; " between them (flagWords)
};

struct ResultsView {
  std::string title;    // the window's caption
  // The run's title on a line of its own (when it has one), then N, k, mean,
  // SD, reliability with its interval and SEM.
  std::string summary;
  // Score histogram, difficulty-discrimination map, the Wright map (when the
  // analysis holds a Rasch fit; a note when it did not converge), the
  // reliability curve (Reliability mode only), then the option trace of each
  // flagged item.
  std::vector<ResultsChart> charts;
  std::vector<FlaggedItemRow> flagged;  // in item order; empty when no item is flagged
};

// The view of one analysis. `reportName` is the report's file name (OptRel.txt).
ResultsView resultsViewOf(const ItemAnalysis& analysis, const std::string& reportName);

// The analysis the view shows: the item analysis of `input` with the Rasch
// model for the Wright map (right/wrong scoring only; score groups, so it
// costs next to nothing).
ItemAnalysis analysisForView(ItemAnalysisInput input);

// Whether box 3's file is one of the item analysis files (.html, .csv, .xlsx,
// .json; case ignored), which open with the desktop's opener.
bool isItemAnalysisFile(const std::string& fileName);

// The value of the Export option (PXOpt.INI): "None" or empty for no file,
// else a comma list of csv, xlsx, json, html or all. Nullopt with `error` set
// for anything else.
std::optional<unsigned> exportFormatsOption(const std::string& value, std::string& error);

}  // namespace veltrane
