// The results view of the desktop (after Process): what it shows, decided
// here without a toolkit. The Qt window renders the charts' SVG text and
// lists the questions as given; it computes nothing. Its regrade actions are
// Desktop's (desktop.h).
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

// One question of the test, scored or not.
struct QuestionRow {
  int item = 0;
  std::string key;                // the letters that earn the point ("B", "B+D", "B/D" by version)
  std::string p, rIt, rIr;        // as shown, 2 or 3 decimals; "" for a question not scored
  std::string flags;              // in plain words, "; " between them (flagWords); "" for none
  std::string decision;           // the regrade decisions on it, "; " between; "" for none
  bool scored = false;            // false: dropped, or left out by the weight line
  bool weighted = true;           // false: the weight line leaves it out (no decision applies)
  bool flagged() const { return !flags.empty(); }
};

struct ResultsView {
  int run = 0;          // which Process run of the session it shows (1 first); a regrade keeps it
  std::string title;    // the window's caption
  // The run's title on a line of its own (when it has one), then N, k, mean,
  // SD, reliability with its interval and SEM.
  std::string summary;
  // Score histogram, difficulty-discrimination map, the Wright map (when the
  // analysis holds a Rasch fit; a note when it did not converge), the
  // reliability curve (Reliability mode only), then the option trace of each
  // flagged item.
  std::vector<ResultsChart> charts;
  std::vector<QuestionRow> questions;  // every question of the test, in item order
  int flaggedCount = 0;
  // The regrade decisions in force, in file order, however they were made
  // (this view, `veltrane regrade` or the file edited by hand).
  std::vector<RegradeDecision> decisions;
  // What the last regrade in this view changed: the question's p and r_it
  // and the test's reliability before and after. "" before the first.
  std::string change;
};

// The view of one analysis of `input`. `reportName` is the report's file name (OptRel.txt).
ResultsView resultsViewOf(const ItemAnalysisInput& input, const ItemAnalysis& analysis, const std::string& reportName);

// "Question 7, accept also B: p 0.42 to 0.63, r_it -0.08 to 0.35; KR20 0.712 to
// 0.745." A question not scored on one side: "p 0.93 and r_it 0.351 before,
// not scored now" (or "not scored before, ... now").
std::string regradeChangeText(int question, const std::string& what, const ItemAnalysis& before,
                              const ItemAnalysis& after);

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
