// The charts of the item analysis as SVG text, for the HTML report and for
// any viewer that renders SVG (the desktop can show them with Qt SVG).
//
// Every function returns one complete <svg> element with width, height and
// viewBox in pixels, a <title>, and presentation attributes only (fill,
// stroke, font-size; no CSS classes, no script, no external reference), so
// an SVG Tiny renderer shows it as a browser does. Texts taken from the
// analysis are escaped.
#pragma once

#include <string>
#include <vector>

#include "analysis/item_analysis.h"
#include "report/bank_history.h"

namespace veltrane {

// Students per whole raw score 0..k: one bar per score, x the score.
std::string scoreHistogramSvg(const ItemAnalysis& a);

// Difficulty-discrimination map: one point per item, x = p (0..1),
// y = r_it (-1..1), labelled with the item number; flagged items in red.
std::string difficultyDiscriminationSvg(const ItemAnalysis& a);

// Option trace of one item: for every option (blanks and several marks
// included) the proportion choosing it in score groups 1 (lowest) .. 5; the
// key bold. The title says when the item was credited to everyone.
std::string optionTraceSvg(const ItemResult& item);
// Whether the option trace says anything: not when everyone chose one key
// letter (one flat line at 1); the renderers say so in a line instead. A
// question credited to everyone keeps its trace of what the students chose.
bool hasOptionTrace(const ItemResult& item);

// Reliability against items removed, from TABLE R1's rows, with the full
// test and stages 1..5 (k - 50, ..., k - 10 items removed) marked.
// Empty text when the analysis has no drop table.
std::string reliabilityCurveSvg(const ItemAnalysis& a);

// Wright map: one logit scale, students on the left (a bar per raw score at
// its weighted-likelihood measure, length the number of students), items on
// the right at their difficulties. Empty text without a fitted Rasch model.
std::string wrightMapSvg(const ItemAnalysis& a);

// A question's p and r_it over its administrations in the item bank: a
// small chart, one point per administration (oldest left), p in blue, r_it
// in orange, the r_it flag line dashed. Empty text without points.
std::string itemHistorySvg(const ItemBankHistory& history, double failingRit);

}  // namespace veltrane
