// The Students window (F6): the roster as an editable table with the
// selected answer files' IDs it lacks listed after it (names beside IDs),
// the topics of the first selected answer file as an editable question
// table, "Print Slips..." once Process has run, and "Write Grades" for the
// selected answer files. Not modal; it deletes
// itself when closed. What it shows and saves is decided in
// app/students_panel.h.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <functional>

#include "app/desktop.h"
#include "app/students_panel.h"

namespace veltrane::qt {

class StudentsWindow : public QDialog {
  Q_OBJECT
public:
  // `openFile` shows a written PDF (the desktop's opener); unset, nothing opens.
  StudentsWindow(Desktop& desktop, std::function<void(const std::filesystem::path&)> openFile,
                 QWidget* parent = nullptr);

  QTableWidget* roster() const { return roster_; }
  QTableWidget* topics() const { return topics_; }
  QPushButton* printSlips() const { return print_; }
  QPushButton* writeGradesButton() const { return grades_; }
  // The line under the tables: what the last action did.
  QLabel* status() const { return status_; }
  // Ctrl+V of each table, with the text a clipboard would hold.
  void pasteIntoRoster(const QString& text) { pasteRoster_(text); }
  void pasteIntoTopics(const QString& text) { pasteTopics_(text); }

  void saveRoster();
  void saveTopics();
  void print();
  void writeGrades();

private:
  void loadRoster();
  void loadTopics();
  std::vector<std::string> selectedAnswerFiles() const;

  Desktop& desktop_;
  std::function<void(const std::filesystem::path&)> openFile_;
  RosterTable table_;
  std::string topicsFile_;  // the answer file whose topics are shown; "" none
  QTableWidget* roster_ = nullptr;
  QTableWidget* topics_ = nullptr;
  QLabel* topicsTitle_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* grades_ = nullptr;
  QComboBox* perPage_ = nullptr;  // slips to a sheet: 1, 2 or 4
  QLabel* status_ = nullptr;
  std::function<void(const QString&)> pasteRoster_, pasteTopics_;
};

}  // namespace veltrane::qt
