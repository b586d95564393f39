/*
 * Gives a QTableWidget spreadsheet key handling through two handlers that share one paste
 * function. A delegate catches Enter and multi-cell Ctrl+V while a cell editor is open, and an
 * event filter on the table catches the same keys when no editor is open. Enter keeps the cell and
 * moves one row down in the same column; a paste splits the clipboard text with pastedRows and
 * writes it from the current cell on, with a PasteRow callback optionally choosing the row for
 * each line. Both handlers are parented to the table.
 */
#include "qt/table_keys.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/table_paste.h"

namespace veltrane::qt {

namespace {

bool isEnter(const QKeyEvent* e) {
  // Ctrl+Enter is left to the default handling.
  return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ControlModifier);
}

void moveDown(QTableWidget* table) {
  // With no current column the move goes to column 0; on the last row it stays where it is.
  const int row = table->currentRow(), column = std::max(0, table->currentColumn());
  if (row + 1 < table->rowCount()) table->setCurrentCell(row + 1, column);
}

// Enter in a cell being edited: the text is kept, the editor closes and the
// next row's cell becomes current.
class EnterGoesDown : public QStyledItemDelegate {
public:
  EnterGoesDown(QTableWidget* table, std::function<void(const QString&)> paste)
      : QStyledItemDelegate(table), table_(table), paste_(std::move(paste)) {}

protected:
  bool eventFilter(QObject* editor, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      auto* widget = qobject_cast<QWidget*>(editor);
      if (widget && isEnter(key)) {
        // The data is committed before the editor closes, so the typed text is kept; NoHint stops
        // the delegate from moving the cursor itself, and moveDown does that instead.
        emit commitData(widget);
        emit closeEditor(widget, QAbstractItemDelegate::NoHint);
        moveDown(table_);
        return true;
      }
      // Several cells in the clipboard go into the table, not into one cell.
      const QString text = QApplication::clipboard()->text();
      // Only text with a tab, or a line break inside it after trimming, counts as several cells; a
      // single value, even one with a trailing newline, falls through to the editor's own paste.
      // The editor is closed without a commit, so its half-typed text gives way to the pasted
      // cells.
      if (widget && key->matches(QKeySequence::Paste) && (text.contains('\t') || text.trimmed().contains('\n'))) {
        emit closeEditor(widget, QAbstractItemDelegate::RevertModelCache);
        paste_(text);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
  }

private:
  QTableWidget* table_;
  std::function<void(const QString&)> paste_;
};

class TableKeys : public QObject {
public:
  TableKeys(QTableWidget* table, std::function<void(const QString&)> paste)
      : QObject(table), table_(table), paste_(std::move(paste)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // While a cell is edited its editor has the keys: what comes here is
    // for the table itself.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (isEnter(key)) {
        moveDown(table_);
        return true;
      }
      if (key->matches(QKeySequence::Paste)) {
        paste_(QApplication::clipboard()->text());
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QTableWidget* table_;
  std::function<void(const QString&)> paste_;
};

QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// The paste does nothing for text that parses to no rows or for a disabled table. With no current
// cell it starts at row 0, column 0. Existing items are written in place, so their background
// stays, and missing ones are created. For example, from cell (1,2) of a 4-column table, a row of
// three cells fills columns 2 and 3 and drops the third. The cursor ends on the last row written,
// in the start column.
std::function<void(const QString&)> addSpreadsheetKeys(QTableWidget* table, const PasteRow& rowFor) {
  auto paste = [table, rowFor](const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const auto rows = pastedRows(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (rows.empty() || !table->isEnabled()) return;
    const int start = std::max(0, table->currentRow()), column = std::max(0, table->currentColumn());
    int last = start;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      int row = start + static_cast<int>(i);
      if (rowFor) {
        row = rowFor(start, static_cast<int>(i));
      } else if (row >= table->rowCount()) {
        table->insertRow(table->rowCount());
      }
      // Cells beyond the table's last column are left out.
      for (std::size_t c = 0; c < rows[i].size() && column + static_cast<int>(c) < table->columnCount(); ++c) {
        const int at = column + static_cast<int>(c);
        if (QTableWidgetItem* item = table->item(row, at)) item->setText(utf8(rows[i][c]));
        else table->setItem(row, at, new QTableWidgetItem(utf8(rows[i][c])));
      }
      last = row;
    }
    table->setCurrentCell(last, column);
  };
  // This replaces any delegate the table already had.
  table->setItemDelegate(new EnterGoesDown(table, paste));
  table->installEventFilter(new TableKeys(table, paste));
  return paste;
}

}  // namespace veltrane::qt
