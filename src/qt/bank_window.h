// The Bank window (F9): the item bank's questions searched by text, topic,
// difficulty and last use; the chosen question as it prints, its revisions
// and its history chart; a question edited (a new revision) or added; the
// last Process run recorded; a test assembled from the questions selected
// (AssembleDialog). Every message is the bank's own, shown in the
// window (a bank that cannot be opened leaves the window empty, not closed).
// Not modal; Esc or Close closes it, and it deletes itself when closed.
#pragma once

#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"

namespace veltrane {
class Desktop;
}

namespace veltrane::qt {

class AssembleDialog;
class HistoryChart;

// A question typed or changed: stem, 2-10 options with the accepted ones
// ticked, topics and notes. Text is the safe HTML subset or plain text (a
// text without tags is taken as it reads). A refusal (no key, too few
// options, another writer's newer revision) shows the bank's message and
// the editor stays open with everything typed.
class QuestionEditor : public QDialog {
  Q_OBJECT
public:
  // `stored`: the revision being edited; none: a new question.
  QuestionEditor(bank::Bank& bank, std::optional<bank::StoredQuestion> stored, QWidget* parent = nullptr);

  // Adds or edits; true when the bank took it (the editor then closes).
  bool save();
  // The question as the fields say.
  bank::Question question() const;
  bank::QuestionId savedId() const { return savedId_; }

  QPlainTextEdit* stem() const { return stem_; }
  QTableWidget* options() const { return options_; }
  QLineEdit* topics() const { return topics_; }
  QLabel* message() const { return message_; }
  // Sets option `row` (0 = A), adding rows up to it.
  void setOption(int row, const QString& text, bool correct);

signals:
  void saved(veltrane::bank::QuestionId id);

private:
  void addOptionRow(const QString& html, bool correct);

  bank::Bank& bank_;
  std::optional<bank::StoredQuestion> stored_;
  bank::QuestionId savedId_ = 0;
  QPlainTextEdit* stem_ = nullptr;
  QTableWidget* options_ = nullptr;
  QLineEdit* topics_ = nullptr;
  QLineEdit* notes_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
};

class BankWindow : public QDialog {
  Q_OBJECT
public:
  // On the desktop's bank (Desktop::bankWhere); without a desktop on
  // `where`, and nothing to record.
  BankWindow(Desktop* desktop, const std::string& where, QWidget* parent = nullptr);

  // Opens another bank; false with its message shown when it cannot be.
  // A missing file is not made here: adding or recording makes it.
  bool openBank(const std::string& where);
  // The list afresh from the search fields; the chosen question stays chosen.
  void search();
  // The editor on the chosen question, or on a new one (null without a bank
  // or a choice); it is open, not modal, and deletes itself when closed.
  QuestionEditor* editQuestion();
  QuestionEditor* newQuestion();
  // The desktop's last Process run into this bank; the message says what was
  // recorded or why not.
  void recordRun();
  void chooseQuestion(bank::QuestionId id);
  // "Assemble a test..." on the questions selected in the list, in the
  // list's order; open (window-modal) and deleted when closed; null without
  // a bank.
  AssembleDialog* assemble();
  std::vector<bank::QuestionId> chosenForTest() const;

  QLineEdit* searchText() const { return search_; }
  QLineEdit* topic() const { return topic_; }
  QDoubleSpinBox* minP() const { return minP_; }
  QDoubleSpinBox* maxP() const { return maxP_; }
  QComboBox* lastUse() const { return lastUse_; }
  QTableWidget* list() const { return list_; }
  QTextBrowser* preview() const { return preview_; }
  QTableWidget* revisions() const { return revisions_; }
  HistoryChart* chart() const { return chart_; }
  QLabel* message() const { return message_; }
  bank::QuestionId chosen() const;
  bool hasBank() const { return bank_.has_value(); }

private:
  // The bank to write to, made now when it was missing; null with the message shown.
  bank::Bank* writableBank();
  void showQuestion();
  void showRevision(int revision);
  void say(const QString& text, bool problem);
  QuestionEditor* openEditor(std::optional<bank::StoredQuestion> stored);

  // The whole-file check of an SQLite bank runs beside the list; until it
  // reports, writes check the file themselves.
  void checkInBackground();
  void takeCheck();
  Desktop* desktop_ = nullptr;
  std::string where_;
  std::optional<bank::Bank> bank_;
  std::future<std::string> check_;
  QString damage_;  // what the check found; the bank is then only read
  QTimer* checkPoll_ = nullptr;
  QLabel* bankName_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLineEdit* topic_ = nullptr;
  QDoubleSpinBox* minP_ = nullptr;
  QDoubleSpinBox* maxP_ = nullptr;
  QComboBox* lastUse_ = nullptr;
  QLabel* count_ = nullptr;
  QTableWidget* list_ = nullptr;
  QTextBrowser* preview_ = nullptr;
  QTableWidget* revisions_ = nullptr;
  HistoryChart* chart_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* record_ = nullptr;
  QPushButton* assemble_ = nullptr;
};

// The question as it prints, as HTML for a QTextBrowser: the stem, then the
// options lettered A, B, ..., the accepted ones marked; a question known
// only from a recorded test says so with its key.
QString printedQuestion(const bank::StoredQuestion& q);

}  // namespace veltrane::qt
