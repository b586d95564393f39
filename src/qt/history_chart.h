// A question's p and r_it over its administrations, oldest on the left: two
// lines on one scale (-0.2 .. 1), the r_it threshold under which an
// administration counts as a failure dashed, each administration's date
// under its point. Drawn for the Bank window and the results view.
#pragma once

#include <QWidget>
#include <vector>

#include "bank/bank.h"

namespace veltrane::qt {

class HistoryChart : public QWidget {
  Q_OBJECT
public:
  explicit HistoryChart(QWidget* parent = nullptr);
  // The rows of one question (Bank::questionHistory); none shows a line saying so.
  void setRows(std::vector<bank::HistoryRow> rows);
  const std::vector<bank::HistoryRow>& rows() const { return rows_; }
  QSize sizeHint() const override { return {360, 170}; }
  QSize minimumSizeHint() const override { return {240, 130}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::vector<bank::HistoryRow> rows_;
};

}  // namespace veltrane::qt
