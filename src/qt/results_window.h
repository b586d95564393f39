// The results view after Process (F3): the charts of the run drawn from the
// same SVG as the HTML report, every question listed beside them, and the
// regrade actions on the chosen question (menu, buttons and keys), which
// Desktop carries out; the window then shows the view Desktop made afresh.
// Not modal; Esc or Close closes it, and it deletes itself when closed.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <functional>
#include <map>
#include <vector>

#include "bank/bank.h"

#include "app/results_view.h"

namespace veltrane {
class Desktop;
}

namespace veltrane::qt {

class HistoryChart;

class ResultsWindow : public QDialog {
  Q_OBJECT
public:
  // Without a desktop the view only shows (the actions are disabled).
  ResultsWindow(const ResultsView& view, Desktop* desktop, QWidget* parent = nullptr);

  // Shows `view` in place; the chosen question stays chosen.
  void setView(const ResultsView& view);

  QScrollArea* charts() const { return charts_; }
  QTableWidget* questions() const { return questions_; }
  QTableWidget* decisions() const { return decisions_; }
  QLabel* change() const { return change_; }
  // The question of the current row; 0 for none.
  int chosenQuestion() const;
  // The chosen question's p and r_it over its administrations in the bank
  // (hidden when the bank does not know the test).
  HistoryChart* history() const { return history_; }

private:
  void act(const std::function<bool(Desktop&, int, int)>& action);  // (desktop, run, question)
  void undoRow(int row);
  void updateActions();
  void showHistory();

  Desktop* desktop_ = nullptr;
  int run_ = 0;  // the Process run shown (ResultsView::run)
  QLabel* summary_ = nullptr;
  QLabel* questionsTitle_ = nullptr;
  QLabel* change_ = nullptr;
  QScrollArea* charts_ = nullptr;
  QTableWidget* questions_ = nullptr;
  QTableWidget* decisions_ = nullptr;
  QHash<int, QWidget*> traceOf_;
  QLabel* historyTitle_ = nullptr;
  HistoryChart* history_ = nullptr;
  std::map<int, std::vector<bank::HistoryRow>> historyOf_;  // by item
  QList<QAction*> actions_;  // accept, credit, drop, key, undo
};

}  // namespace veltrane::qt
