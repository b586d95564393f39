// The HTML report: one self-contained file (inline CSS and SVG, no script,
// no external reference) with the test summary, the score histogram, the
// item table with its flags, the difficulty-discrimination map, the option
// traces of flagged items and, in Reliability mode, the TABLE R1 curve.
#include <ostream>

#include "report/exports.h"
#include "report/psychometric_tables.h"
#include "report/svg_charts.h"

namespace veltrane {

namespace {

// Both the HTML and the CSV go through decimalText, so their numbers round the same way.
std::string fixed(double v, int decimals) { return decimalText(v, decimals); }

// Flagged rows are tinted, and the print rules keep headings with what follows them and stop
// charts and table rows from splitting across pages.
constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; max-width: 70em; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 2px 6px; text-align: right; }
th { background: #eef; } td.t { text-align: left; }
tr.flagged td { background: #fff2cc; }
dl.summary { display: grid; grid-template-columns: max-content max-content; gap: 2px 12px; }
dl.summary dt { font-weight: bold; } dl.summary dd { margin: 0; }
.charts svg { display: block; margin: 0.5em 0; max-width: 100%; height: auto; }
.traces { display: flex; flex-wrap: wrap; gap: 8px; }
@media print { body { margin: 0; max-width: none; } h2 { break-after: avoid; } svg, tr { break-inside: avoid; } }
)";

}  // namespace

// Streams the page in a fixed section order, and every piece of text taken from the analysis or
// the extras goes through htmlEscape. The charts come as SVG strings; each optional section is
// written only when it has data.
void writeHtml(const ItemAnalysis& a, std::ostream& out, const ExportExtras& extras) {
  const TestResult& t = a.test;
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      << "<title>Item analysis: " << htmlEscape(a.title) << "</title><style>" << kStyle << "</style></head><body>\n";
  out << "<h1>Item analysis: " << htmlEscape(a.title) << "</h1>\n";

  out << "<h2>Test</h2>\n<dl class=\"summary\">";
  // Both the name and the value are escaped, since titles and reliability names come from the
  // analysis.
  auto row = [&](const std::string& name, const std::string& value) {
    out << "<dt>" << htmlEscape(name) << "</dt><dd>" << htmlEscape(value) << "</dd>";
  };
  row("Students (N)", std::to_string(t.n));
  row("Scored items (k)", std::to_string(t.k));
  row("Mean", fixed(t.mean, 2));
  row("SD", fixed(t.sd, 2));
  row(a.reliabilityName(), fixed(t.reliability, 3));
  // When there is no lower bound, the confidence interval shows "-".
  row("95 % CI (Feldt)", t.ciLower ? fixed(*t.ciLower, 3) + " .. " + fixed(*t.ciUpper, 3) : "-");
  row("SEM", fixed(t.sem, 2));
  if (!a.optimize.empty()) row("Optimize", a.optimize);
  out << "</dl>\n";

  // The charts div opened here stays open until the flag legend, so its SVG sizing rule covers
  // every chart below.
  out << "<div class=\"charts\">\n<h2>Scores</h2>\n" << scoreHistogramSvg(a) << "\n";

  out << "<h2>Items</h2>\n<table><thead><tr><th>item</th><th>key</th><th>p</th><th>r_it</th><th>r_ir</th>"
      << "<th>" << htmlEscape(a.reliabilityName()) << " if deleted</th><th>sig</th><th>omit</th><th>flags</th>"
      << "<th>decision</th></tr></thead><tbody>\n";
  for (const auto& it : a.items) {
    // A row with any flag bit set gets the flagged class, so it is tinted.
    out << "<tr" << (it.flags ? " class=\"flagged\"" : "") << "><td>" << it.item << "</td><td class=\"t\">"
        << htmlEscape(it.key) << "</td><td>" << fixed(it.p, 3) << "</td><td>" << fixed(it.rIt, 3) << "</td><td>"
        << fixed(it.rIr, 3) << "</td><td>" << fixed(it.alphaIfDeleted, 3) << "</td><td class=\"t\">"
        << htmlEscape(it.sig) << "</td><td>" << fixed(it.omit, 3) << "</td><td class=\"t\">"
        << htmlEscape(flagWords(it)) << "</td><td class=\"t\">" << htmlEscape(it.decision) << "</td></tr>\n";
  }
  out << "</tbody></table>\n";
  // The regraded table appears only when some question has a recorded decision.
  if (!a.decisions.empty()) {
    out << "<h2>Regraded questions</h2>\n<table><thead><tr><th>question</th><th>decision</th><th>date</th>"
        << "<th>reason</th></tr></thead><tbody>\n";
    for (const auto& d : a.decisions)
      out << "<tr><td>" << d.question << "</td><td class=\"t\">" << htmlEscape(decisionText(d))
          << "</td><td class=\"t\">" << htmlEscape(d.date) << "</td><td class=\"t\">" << htmlEscape(d.reason)
          << "</td></tr>\n";
    out << "</tbody></table>\n";
  }

  if (!a.topics.empty()) {
    out << "<h2>Topics</h2>\n<table><thead><tr><th>topic</th><th>items</th><th>mean %</th><th>"
        << htmlEscape(a.reliabilityName()) << "</th></tr></thead><tbody>\n";
    for (const auto& t : a.topics)
      out << "<tr><td class=\"t\">" << htmlEscape(t.name) << "</td><td class=\"t\">" << htmlEscape(topicItemsText(t))
          << "</td><td>" << fixed(t.meanPercent, 1) << "</td><td>" << (t.reliability ? fixed(*t.reliability, 3) : "")
          << "</td></tr>\n";
    out << "</tbody></table>\n";
  }

  out << "<h2>Difficulty and discrimination</h2>\n" << difficultyDiscriminationSvg(a) << "\n";

  out << "<h2>Option traces of flagged items</h2>\n";
  bool anyFlagged = false;
  std::string withoutTrace;  // flagged items everyone got right: a flat line at 1 says nothing
  out << "<div class=\"traces\">";
  for (const auto& it : a.items)
    if (it.flags) {
      anyFlagged = true;
      // hasOptionTrace decides which flagged items get a chart; the others are only listed by
      // number.
      if (hasOptionTrace(it))
        out << optionTraceSvg(it) << "\n";
      else
        withoutTrace += (withoutTrace.empty() ? "" : ", ") + std::to_string(it.item);
    }
  out << "</div>\n";
  if (!anyFlagged) out << "<p>No item is flagged.</p>\n";
  if (!withoutTrace.empty()) {
    // A list with no comma holds a single item, so "item 4, so it has" is used; a longer list
    // gives "items 4, 9, so they have".
    const bool one = withoutTrace.find(',') == std::string::npos;
    out << "<p>Everyone chose the key of item" << (one ? " " : "s ") << withoutTrace
        << (one ? ", so it has" : ", so they have") << " no option trace.</p>\n";
  }

  // The questions' past in the item bank, for a test it knows.
  if (!extras.bankHistory.empty()) {
    out << "<h2>History in the item bank</h2>\n<table><thead><tr><th>item</th><th>question</th><th>given</th>"
        << "<th>p and r_it over the administrations</th></tr></thead><tbody>\n";
    for (const ItemBankHistory& h : extras.bankHistory)
      out << "<tr" << (h.keepsFailing ? " class=\"flagged\"" : "") << "><td>" << h.item << "</td><td>" << h.question
          << (h.keepsFailing ? "<br>keeps failing" : "") << "</td><td>" << h.points.size() << "</td><td>"
          << itemHistorySvg(h, extras.failingRit) << "</td></tr>\n";
    out << "</tbody></table>\n";
  }

  // The curve is drawn only when optimizing for Reliability, and an empty SVG means no heading;
  // the Wright map follows the same rule.
  const std::string curve = a.optimize == "Reliability" ? reliabilityCurveSvg(a) : std::string();
  if (!curve.empty()) out << "<h2>Reliability optimisation</h2>\n" << curve << "\n";
  const std::string wright = wrightMapSvg(a);
  if (!wright.empty()) out << "<h2>Wright map</h2>\n" << wright << "\n";
  // Each psychometric table comes with its own heading.
  for (const auto& table : psychometricTables(a)) out << "<h2>" << table.heading << "</h2>\n" << tableHtml(table);
  // This closes the charts div and explains each flag; the mastery level shown is the analysis's
  // own.
  out << "</div>\n<p>Flags (the CSV and JSON files give them as the codes in brackets): a wrong option drew "
      << "stronger students (key_beaten: a wrong option has a higher point-biserial or more upper-group choosers "
      << "than the key); weaker students did better on it (negative: r_it &lt; 0); everyone right or no one right "
      << "(no_variance); very easy (too_easy: p at or above the mastery level of " << a.masteryPercent
      << " %); harder than guessing (too_hard: p below chance); hardly tells stronger from weaker students (weak: "
      << "r_ir &lt; 0.10).</p>\n";
  // The DIF note appears only when a DIF analysis ran, and it names its reference and focal groups
  // and the column they come from.
  if (a.psychometrics && a.psychometrics->dif)
    out << "<p>dif_b, dif_c: Mantel-Haenszel DIF of ETS class B or C between " << htmlEscape(a.psychometrics->dif->reference)
        << " (reference) and " << htmlEscape(a.psychometrics->dif->focal) << " (focal) of "
        << htmlEscape(a.psychometrics->dif->column) << ".</p>\n";
  out << "</body></html>\n";
}

}  // namespace veltrane
