// The results view after Process (F3): the charts of the run drawn from the
// same SVG as the HTML report, and the flagged questions listed beside them.
// Not modal; Esc or Close closes it, and it deletes itself when closed.
#pragma once

#include <QDialog>
#include <QScrollArea>
#include <QTableWidget>

#include "app/results_view.h"

namespace veltrane::qt {

class ResultsWindow : public QDialog {
  Q_OBJECT
public:
  explicit ResultsWindow(const ResultsView& view, QWidget* parent = nullptr);

  QScrollArea* charts() const { return charts_; }
  QTableWidget* flagged() const { return flagged_; }

private:
  QScrollArea* charts_ = nullptr;
  QTableWidget* flagged_ = nullptr;
};

}  // namespace veltrane::qt
