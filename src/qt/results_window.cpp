#include "qt/results_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace veltrane::qt {

ResultsWindow::ResultsWindow(const ResultsView& view, QWidget* parent) : QDialog(parent) {
  setObjectName("Results");
  setWindowTitle(toQ(view.title));
  setModal(false);
  // Esc (reject), Close and the title bar's button all end in finished().
  connect(this, &QDialog::finished, this, &QObject::deleteLater);

  auto* summary = new QLabel(toQ(view.summary), this);
  summary->setObjectName("Summary");
  summary->setWordWrap(true);

  // Left: the charts one under the other at their own size, scrolled.
  auto* column = new QWidget;
  auto* chartLayout = new QVBoxLayout(column);
  QHash<int, QWidget*> traceOf;
  QList<QLabel*> notes;
  int widest = 0;
  for (const ResultsChart& chart : view.charts) {
    if (chart.svg.empty()) {
      // A chart that would say nothing: its line instead.
      auto* note = new QLabel(toQ(chart.note), column);
      note->setObjectName(QStringLiteral("Note_") + QString::fromStdString(chart.name));
      note->setContentsMargins(8, 4, 8, 4);
      notes.append(note);
      chartLayout->addWidget(note, 0, Qt::AlignLeft);
      if (chart.item > 0) traceOf.insert(chart.item, note);
      continue;
    }
    auto* svg = new QSvgWidget(column);
    svg->setObjectName(QStringLiteral("Chart_") + QString::fromStdString(chart.name));
    svg->load(QByteArray::fromStdString(chart.svg));
    svg->setFixedSize(svg->renderer()->defaultSize());
    widest = std::max(widest, svg->width());
    chartLayout->addWidget(svg, 0, Qt::AlignLeft);
    if (chart.item > 0) traceOf.insert(chart.item, svg);
  }
  // A long line (why a chart is missing) wraps within the charts' width
  // rather than widening the column.
  for (QLabel* note : notes) {
    note->setWordWrap(true);
    if (widest > 0) note->setFixedWidth(widest);
  }
  chartLayout->addStretch(1);
  charts_ = new QScrollArea(this);
  charts_->setObjectName("Charts");
  charts_->setWidget(column);
  charts_->setWidgetResizable(false);
  charts_->setBackgroundRole(QPalette::Base);
  // Wide enough for the widest chart beside the vertical scroll bar.
  charts_->setMinimumWidth(column->sizeHint().width() + charts_->verticalScrollBar()->sizeHint().width() +
                           2 * charts_->frameWidth());
  charts_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // Right: the flagged questions; a row shows that question's option trace.
  auto* flaggedTitle = new QLabel(view.flagged.empty() ? QStringLiteral("No question is flagged.")
                                                       : QStringLiteral("Flagged questions (%1)").arg(view.flagged.size()),
                                  this);
  flaggedTitle->setObjectName("FlaggedTitle");
  flagged_ = new QTableWidget(static_cast<int>(view.flagged.size()), 6, this);
  flagged_->setObjectName("FlaggedItems");
  flagged_->setHorizontalHeaderLabels({"Item", "Key", "p", "r_it", "r_ir", "Flags"});
  flagged_->verticalHeader()->hide();
  flagged_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  flagged_->setSelectionBehavior(QAbstractItemView::SelectRows);
  flagged_->setSelectionMode(QAbstractItemView::SingleSelection);
  flagged_->setWordWrap(true);
  for (int r = 0; r < flagged_->rowCount(); ++r) {
    const FlaggedItemRow& row = view.flagged[static_cast<std::size_t>(r)];
    // One flag a line, so that the words need no wide column.
    const QString cells[] = {QString::number(row.item), toQ(row.key), toQ(row.p),
                             toQ(row.rIt),              toQ(row.rIr), toQ(row.flags).replace("; ", "\n")};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(c == 1 || c == 5 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      flagged_->setItem(r, c, item);
    }
  }
  // The numbers as wide as they need; the flags take the rest and wrap, each row as high as its flags.
  flagged_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  flagged_->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
  flagged_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  flagged_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(flagged_, &QTableWidget::currentCellChanged, this, [this, traceOf](int row) {
    if (row < 0) return;
    const int item = flagged_->item(row, 0)->text().toInt();
    if (QWidget* trace = traceOf.value(item)) charts_->ensureWidgetVisible(trace, 0, 0);
  });
  flagged_->setVisible(!view.flagged.empty());

  auto* right = new QVBoxLayout;
  right->addWidget(flaggedTitle);
  right->addWidget(flagged_, 1);
  if (view.flagged.empty()) right->addStretch(1);

  auto* body = new QHBoxLayout;
  body->addWidget(charts_, 0);
  body->addLayout(right, 1);

  auto* close = new QPushButton("&Close", this);
  close->setObjectName("Close");
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Ctrl+W closes it too, as it closes the report viewer and help.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addLayout(body, 1);
  layout->addWidget(close, 0, Qt::AlignRight);

  // Within a 1024x768 screen, title bar and frame included; the charts scroll.
  QSize size(1000, 700);
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(24, 48));
  resize(size);
}

}  // namespace veltrane::qt
