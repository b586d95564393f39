/*
 * Builds what the results window shows and the texts around it. resultsViewOf turns an analysis
 * and its input into a summary line, a list of SVG charts (or a note where a chart cannot be
 * drawn), and one row per question of the test with any regrade decisions. regradeChangeText
 * compares one question before and after a regrade. analysisForView adds a Rasch fit when the
 * scoring mode allows it. The remaining helpers recognise item analysis file names and read the
 * export formats option.
 */
#include "app/results_view.h"

#include "core/text.h"
#include "report/exports.h"
#include "report/svg_charts.h"

namespace veltrane {

namespace {

// Linear search; null when the item is not among the analysis's items.
const ItemResult* itemOf(const ItemAnalysis& a, int item) {
  for (const ItemResult& it : a.items)
    if (it.item == item) return &it;
  return nullptr;
}

}  // namespace

ResultsView resultsViewOf(const ItemAnalysisInput& in, const ItemAnalysis& a, const std::string& reportName) {
  ResultsView view;
  view.title = "Results: " + reportName;
  const TestResult& t = a.test;
  if (!a.title.empty()) view.summary = a.title + "\n";
  view.summary += std::to_string(t.n) + " students, " + std::to_string(t.k) + " scored items.  Mean " +
                 decimalText(t.mean, 2) + ", SD " + decimalText(t.sd, 2) + ", " + a.reliabilityName() + " " +
                 decimalText(t.reliability, 3);
  if (t.ciLower && t.ciUpper)
    view.summary += " (95 % interval " + decimalText(*t.ciLower, 3) + " to " + decimalText(*t.ciUpper, 3) + ")";
  view.summary += ", SEM " + decimalText(t.sem, 2) + ".";

  view.charts.push_back({"histogram", scoreHistogramSvg(a), 0, ""});
  view.charts.push_back({"map", difficultyDiscriminationSvg(a), 0, ""});
  if (a.psychometrics && a.psychometrics->rasch) {
    const RaschFit& fit = *a.psychometrics->rasch;
    if (fit.ok())
      view.charts.push_back({"wright", wrightMapSvg(a), 0, ""});
    else
      view.charts.push_back({"wright", "", 0, "No Wright map: " + fit.problem + "."});
  }
  // The curve belongs to TABLE R1, which only a Reliability run has.
  if (a.optimize == "Reliability") {
    std::string curve = reliabilityCurveSvg(a);
    if (!curve.empty()) view.charts.push_back({"reliability", std::move(curve), 0, ""});
  }
  for (const ItemResult& it : a.items) {
    // Only flagged items get a trace chart or note and count in flaggedCount.
    if (!it.flags) continue;
    const std::string name = "trace-" + std::to_string(it.item);
    if (hasOptionTrace(it))
      view.charts.push_back({name, optionTraceSvg(it), it.item, ""});
    else
      view.charts.push_back({name, "", it.item,
                             "Item " + std::to_string(it.item) +
                                 (it.credited ? " is credited to everyone, and everyone chose its key ("
                                              : ": everyone chose the key (") +
                                 it.key + "), so it has no option trace."});
    ++view.flaggedCount;
  }
  // One row per question from 1 to itemCount, so the list also shows questions outside the
  // analysis.
  for (int item = 1; item <= in.itemCount; ++item) {
    QuestionRow row;
    row.item = item;
    if (const ItemResult* it = itemOf(a, item)) {
      row.key = it->key;
      row.p = decimalText(it->p, 2);
      row.rIt = decimalText(it->rIt, 3);
      row.rIr = decimalText(it->rIr, 3);
      row.flags = flagWords(*it);
      row.scored = true;
    } else {
      // A question without an ItemResult takes its key from the scoring rule.
      row.key = in.rule.acceptedLetters(0, item);
    }
    // A dropped question is out of the stage-0 mask too; only the weight line's own gaps refuse decisions.
    row.weighted = row.scored || in.rule.dropped(item);
    for (const RegradeDecision& d : a.decisions) {
      if (d.question != item) continue;
      if (!row.decision.empty()) row.decision += "; ";
      row.decision += decisionText(d);
    }
    // A question left out by the weight line shows this text in place of any decisions.
    if (!row.weighted) row.decision = "not scored (weight line)";
    view.questions.push_back(std::move(row));
  }
  view.decisions = a.decisions;
  return view;
}

std::string regradeChangeText(int question, const std::string& what, const ItemAnalysis& before,
                              const ItemAnalysis& after) {
  const ItemResult* was = itemOf(before, question);
  const ItemResult* is = itemOf(after, question);
  auto numbers = [](const ItemResult& it) { return "p " + decimalText(it.p, 2) + " and r_it " + decimalText(it.rIt, 3); };
  std::string text = "Question " + std::to_string(question) + ", " + what + ": ";
  // Four cases, by whether the question was scored before and after. A question scored only before
  // reads, for example, "p 0.40 and r_it 0.210 before, not scored now".
  if (was && is)
    text += "p " + decimalText(was->p, 2) + " to " + decimalText(is->p, 2) + ", r_it " + decimalText(was->rIt, 3) +
            " to " + decimalText(is->rIt, 3);
  else if (was)
    text += numbers(*was) + " before, not scored now";
  else if (is)
    text += "not scored before, " + numbers(*is) + " now";
  else
    text += "not scored before or after";
  // The reliability name comes from after; both values are shown to three decimals.
  text += "; " + std::string(after.reliabilityName()) + " " + decimalText(before.test.reliability, 3) + " to " +
          decimalText(after.test.reliability, 3) + ".";
  return text;
}

ItemAnalysis analysisForView(ItemAnalysisInput input) {
  std::optional<Psychometrics> rasch;
  // No Rasch fit under KnowledgeAndJudgment scoring, so resultsViewOf then adds no Wright map. It
  // is computed before analyseItems, which takes the input by move.
  if (input.scoringMode != ScoringMode::KnowledgeAndJudgment) {
    PsychometricsRequest request;
    request.rasch = true;
    rasch = analysePsychometrics(input, request);
  }
  ItemAnalysis a = analyseItems(std::move(input));
  a.psychometrics = std::move(rasch);
  return a;
}

bool isItemAnalysisFile(const std::string& fileName) {
  const std::string upper = toUpper(fileName);
  for (const char* e : {".HTML", ".CSV", ".XLSX", ".JSON"})
    if (endsWith(upper, e)) return true;
  return false;
}

std::optional<unsigned> exportFormatsOption(const std::string& value, std::string& error) {
  const std::string v = trimSpace(value);
  // Blank or "None" in any case selects no formats, 0. Anything else is left to
  // parseExportFormats.
  if (v.empty() || equalsNoCase(v, "None")) return 0u;
  return parseExportFormats(v, error);
}

}  // namespace veltrane
