/*
 * Splits clipboard text into rows of cells in one pass. `quoted` holds while inside a quoted cell,
 * where doubled quotes become one quote and tabs and line breaks stay in the cell. A quote opens
 * quoting only as a cell's first character. `any` records whether the current row has seen a
 * character, so a final line break adds no empty row.
 */
#include "app/table_paste.h"

namespace veltrane {

std::vector<std::vector<std::string>> pastedRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, atCellStart = true, any = false;
  auto endCell = [&] {
    row.push_back(std::move(cell));
    cell.clear();
    atCellStart = true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
      continue;
    }
    if (c == '"' && atCellStart) {
      quoted = true;
      atCellStart = false;
    } else if (c == '\t') {
      endCell();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // A CR followed by LF is skipped, leaving the LF to end the row; a lone CR ends a row
      // itself.
      continue;  // the LF ends the row
    } else if (c == '\n' || c == '\r') {
      endCell();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      cell += c;
      atCellStart = false;
    }
  }
  if (any) {
    endCell();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace veltrane
