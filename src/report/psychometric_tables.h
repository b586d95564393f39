// The psychometric results as plain tables (header and rows of cells), so
// that the CSV files, the JSON keys, the workbook sheets and the HTML tables
// carry the same columns in the same order.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/item_analysis.h"

namespace veltrane {

struct TableCell {
  std::optional<double> number;  // none and text empty: an empty cell (JSON null)
  std::string text;              // a text cell when not empty
  int decimals = 6;              // places in CSV and HTML (0 for counts)
};

struct PsychometricTable {
  const char* fileSuffix;        // "-rasch-items.csv"
  const char* jsonKey;           // "rasch_items"
  const char* sheet;             // "Rasch items"
  const char* heading;           // HTML section heading
  std::vector<std::string> header;
  std::vector<std::vector<TableCell>> rows;
};

// The tables the analysis holds, in file order: rasch-items, rasch-scores
// (with --rasch), dif (with a DIF column), consistency (with cuts).
std::vector<PsychometricTable> psychometricTables(const ItemAnalysis& a);

// The same file suffixes for the tables that `a` would give.
std::vector<std::string> psychometricSuffixes(const ItemAnalysis& a);

// One table as CSV (RFC 4180, CR LF), empty cells for missing numbers.
void writeTableCsv(const PsychometricTable& table, std::ostream& out);
// One table as HTML <table>.
std::string tableHtml(const PsychometricTable& table);

// Sets the dif_b / dif_c flags of the items from the DIF classes.
void applyDifFlags(ItemAnalysis& a);

}  // namespace veltrane
