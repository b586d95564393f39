/*
 * Turns the analysis's optional psychometrics into tables of typed cells and writes them as CSV or
 * HTML. psychometricTables yields, in order, the Rasch item and score tables when the fit exists
 * and is ok, then the DIF table, then the consistency table, each with its file suffix and header.
 * No psychometrics gives no tables. A cell holds a number with its decimals, a text, or neither
 * for an empty field. applyDifFlags copies the DIF ETS categories onto the analysis's items.
 */
#include "report/psychometric_tables.h"

#include "report/exports.h"

namespace veltrane {

namespace {

// Numbers default to six decimals.
TableCell number(double v, int decimals = 6) { return TableCell{v, "", decimals}; }
TableCell number(const std::optional<double>& v, int decimals = 6) { return TableCell{v, "", decimals}; }
TableCell whole(long v) { return TableCell{static_cast<double>(v), "", 0}; }
TableCell text(std::string t) { return TableCell{std::nullopt, std::move(t), 0}; }
TableCell empty() { return TableCell{}; }

}  // namespace

std::vector<PsychometricTable> psychometricTables(const ItemAnalysis& a) {
  std::vector<PsychometricTable> tables;
  if (!a.psychometrics) return tables;
  const Psychometrics& p = *a.psychometrics;
  if (p.rasch && p.rasch->ok()) {
    const RaschFit& fit = *p.rasch;
    PsychometricTable items{"-rasch-items.csv", "rasch_items", "Rasch items", "Rasch difficulties and fit",
                            {"item", "b", "se", "infit", "infit_t", "outfit", "outfit_t", "excluded"}, {}};
    for (std::size_t j = 0; j < fit.items.size(); ++j) {
      const RaschItem& it = fit.items[j];
      // An excluded item keeps only its number and excluded = 1, and its estimates stay empty.
      if (it.excluded)
        items.rows.push_back({whole(p.itemNumbers[j]), empty(), empty(), empty(), empty(), empty(), empty(), whole(1)});
      else
        items.rows.push_back({whole(p.itemNumbers[j]), number(it.b), number(it.se), number(it.infit), number(it.infitT),
                              number(it.outfit), number(it.outfitT), whole(0)});
    }
    tables.push_back(std::move(items));
    PsychometricTable scores{"-rasch-scores.csv", "rasch_scores", "Rasch scores", "Measures and conditional SEM per raw score",
                             {"raw", "theta", "se", "theta_wle", "se_wle", "csem_lord", "csem_keats", "n"}, {}};
    for (const RaschScore& s : fit.scores) {
      // WLE values are shown only for raw scores from firstRaw through firstRaw + keptItems, both
      // ends included.
      const bool placed = s.raw >= fit.firstRaw && s.raw <= fit.firstRaw + fit.keptItems;
      // The Keats column scales the Lord CSEM by p.keats and is empty when that factor is absent.
      const double lord = p.lord(s.raw);
      scores.rows.push_back({whole(s.raw), number(s.theta), number(s.se),
                             placed ? number(s.thetaWle) : empty(), placed ? number(s.seWle) : empty(), number(lord),
                             p.keats ? number(lord * *p.keats) : empty(), whole(s.n)});
    }
    tables.push_back(std::move(scores));
  }
  if (p.dif) {
    PsychometricTable dif{"-dif.csv", "dif", "DIF", "Differential item functioning (Mantel-Haenszel)",
                          {"item", "column", "reference", "focal", "n_reference", "n_focal", "alpha_mh", "chi2", "p",
                           "delta_mh", "ets"},
                          {}};
    for (std::size_t j = 0; j < p.dif->items.size(); ++j) {
      const DifItem& d = p.dif->items[j];
      // The p value gets 10 decimals and the other statistics 6.
      dif.rows.push_back({whole(p.itemNumbers[j]), text(p.dif->column), text(p.dif->reference), text(p.dif->focal),
                          whole(d.nReference), whole(d.nFocal), number(d.alpha), number(d.chi2), number(d.p, 10),
                          number(d.delta), text(std::string(1, d.ets))});
    }
    tables.push_back(std::move(dif));
  }
  if (!p.consistency.empty()) {
    PsychometricTable c{"-consistency.csv", "consistency", "Consistency", "Decision consistency (Subkoviak)",
                        {"cut_percent", "cut_raw", "agreement", "kappa"}, {}};
    for (const Consistency& row : p.consistency)
      c.rows.push_back({number(row.cutPercent, 2), whole(row.cutRaw), number(row.agreement), number(row.kappa)});
    tables.push_back(std::move(c));
  }
  return tables;
}

std::vector<std::string> psychometricSuffixes(const ItemAnalysis& a) {
  std::vector<std::string> suffixes;
  for (const auto& t : psychometricTables(a)) suffixes.emplace_back(t.fileSuffix);
  return suffixes;
}

static std::string cellText(const TableCell& c) {
  // Text wins over a number, and a cell with neither prints nothing.
  if (!c.text.empty()) return c.text;
  return c.number ? decimalText(*c.number, c.decimals) : std::string();
}

void writeTableCsv(const PsychometricTable& table, std::ostream& out) {
  // Header names are written as they are, while text cells are quoted through csvText.
  for (std::size_t c = 0; c < table.header.size(); ++c) out << (c ? "," : "") << table.header[c];
  out << "\r\n";
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) out << ',';
      out << (row[c].text.empty() ? cellText(row[c]) : csvText(row[c].text));
    }
    out << "\r\n";
  }
}

std::string tableHtml(const PsychometricTable& table) {
  std::string s = "<table><thead><tr>";
  for (const auto& h : table.header) s += "<th>" + htmlEscape(h) + "</th>";
  s += "</tr></thead><tbody>\n";
  for (const auto& row : table.rows) {
    s += "<tr>";
    for (const auto& c : row) {
      const bool isText = !c.text.empty();
      s += isText ? "<td class=\"t\">" : "<td>";
      // Numbers at the default six decimals are shown with three. Any other count is kept, so a
      // two-decimal cut percent stays at two.
      s += htmlEscape(isText ? c.text : c.number ? decimalText(*c.number, c.decimals == 6 ? 3 : c.decimals) : "");
      s += "</td>";
    }
    s += "</tr>\n";
  }
  return s + "</tbody></table>\n";
}

void applyDifFlags(ItemAnalysis& a) {
  if (!a.psychometrics || !a.psychometrics->dif) return;
  const Psychometrics& p = *a.psychometrics;
  // Each item is matched to DIF rows by item number, within the lengths of both lists. Category B
  // sets kDifB, C sets kDifC and any other category sets nothing. Flags already set are never
  // cleared.
  for (ItemResult& item : a.items)
    for (std::size_t j = 0; j < p.itemNumbers.size() && j < p.dif->items.size(); ++j)
      if (p.itemNumbers[j] == item.item) {
        const char ets = p.dif->items[j].ets;
        if (ets == 'B') item.flags |= kDifB;
        if (ets == 'C') item.flags |= kDifC;
      }
}

}  // namespace veltrane
