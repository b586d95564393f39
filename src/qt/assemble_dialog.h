// "Assemble a test..." of the Bank window (Ctrl+P): the questions chosen in
// the window's list, in an order the teacher sets, or rules as a rules file
// gives them; the test's title, versions, seed, paper, instructions and ID
// digits; a version's booklet shown as it will print; Print writes the
// folder `veltrane assemble` writes, through the same code. A refusal shows
// the command's message and writes nothing. Modal over the Bank window.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/assemble_command.h"
#include "bank/bank.h"

namespace veltrane {
class ProgramStarter;
class Ui;
namespace paper {
class BookletPages;
}
}  // namespace veltrane

namespace veltrane::qt {

class AssembleDialog : public QDialog {
  Q_OBJECT
public:
  // `folder`: the program folder the test is written into (PRINTOUT, IAINDEX).
  // With `ui` and `starter` a written test offers to open its folder;
  // without them the message says where it is.
  AssembleDialog(bank::Bank& bank, std::filesystem::path folder, const std::vector<bank::QuestionId>& chosen,
                 Ui* ui = nullptr, ProgramStarter* starter = nullptr, QWidget* parent = nullptr);
  ~AssembleDialog() override;

  // The test afresh from the fields and the shown version's page; false
  // with the refusal shown.
  bool preview();
  // Writes everything; false with the refusal shown (nothing written).
  bool print();
  // Rules from a rules file into the table; false with its message shown.
  bool loadRules(const std::filesystem::path& file);
  const std::vector<std::filesystem::path>& written() const { return written_; }

  QRadioButton* byQuestions() const { return byQuestions_; }
  QRadioButton* byRules() const { return byRules_; }
  QListWidget* questions() const { return questions_; }
  QTableWidget* rules() const { return rules_; }
  QLineEdit* section() const { return section_; }
  QLineEdit* title() const { return title_; }
  QLineEdit* name() const { return name_; }
  QLineEdit* versions() const { return versions_; }
  QLineEdit* seed() const { return seed_; }
  QComboBox* paper() const { return paper_; }
  QSpinBox* idDigits() const { return idDigits_; }
  QPlainTextEdit* instructions() const { return instructions_; }
  QComboBox* shownVersion() const { return shownVersion_; }
  QSpinBox* page() const { return page_; }
  QLabel* message() const { return message_; }
  // The page shown, at its full rendered size (null before a preview).
  const QImage& pageImage() const { return pageImage_; }
  int pageCount() const;
  // Moves the list's current question one place up (-1) or down (+1).
  void moveQuestion(int by);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The request the fields make; nullopt with the message shown.
  std::optional<AssembleRequest> request();
  std::optional<AssemblyPlan> plan(const AssembleRequest& request);
  void showPage();
  void showVersion();
  void say(const QString& text, bool problem);
  void changed();

  bank::Bank& bank_;
  std::filesystem::path folder_;
  Ui* ui_ = nullptr;
  ProgramStarter* starter_ = nullptr;
  std::optional<AssembleRequest> request_;
  std::optional<AssemblyPlan> plan_;
  std::unique_ptr<paper::BookletPages> pages_;
  std::vector<std::filesystem::path> written_;
  std::string refusal_;  // why the last plan was refused, as the command says it
  QImage pageImage_;
  QTimer later_;  // the preview follows the fields once typing pauses

  QRadioButton* byQuestions_ = nullptr;
  QRadioButton* byRules_ = nullptr;
  QListWidget* questions_ = nullptr;
  QTableWidget* rules_ = nullptr;
  QLineEdit* section_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* versions_ = nullptr;
  QLineEdit* seed_ = nullptr;
  QComboBox* paper_ = nullptr;
  QSpinBox* idDigits_ = nullptr;
  QPlainTextEdit* instructions_ = nullptr;
  QComboBox* shownVersion_ = nullptr;
  QSpinBox* page_ = nullptr;
  QLabel* pagesLabel_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* picture_ = nullptr;
  QLabel* message_ = nullptr;
};

}  // namespace veltrane::qt
