// Spreadsheet habits for an editable table: Enter saves the cell and goes
// down to the next row (so the next name typed goes below, not over, the one
// just entered), and Ctrl+V pastes cells copied from a spreadsheet
// (tab-separated rows, app/table_paste.h) from the current cell on.
#pragma once

#include <QObject>
#include <QTableWidget>
#include <functional>

namespace veltrane::qt {

// The row the paste writes its `offset`-th row into, when it began on row
// `start`; it may insert the row first. Unset: start + offset, rows added at
// the end as needed.
using PasteRow = std::function<int(int start, int offset)>;

// Installs both on `table` (owned by it). Returns the paste, so that a button
// or a test can run it with text of its own.
std::function<void(const QString&)> addSpreadsheetKeys(QTableWidget* table, const PasteRow& rowFor = {});

}  // namespace veltrane::qt
