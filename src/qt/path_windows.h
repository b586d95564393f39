// ANS1 and IAI1: the folder entries of Load Ans and Load Ref.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>

#include "app/path_dialogs.h"

namespace veltrane::qt {

// The folder chooser behind the "Browse..." button of both dialogs: the
// desktop's own dialog, opened on `start`. Returns "" on Cancel. Tests put
// a function of their own here.
extern std::function<QString(QWidget* parent, const QString& start)> chooseFolder;
// The file chooser of "Import an Export..." (replaced in tests); "" when cancelled.
extern std::function<QString(QWidget* parent, const QString& filter)> chooseExportFile;

class AnswerPathWindow : public QDialog {
  Q_OBJECT
public:
  explicit AnswerPathWindow(AnswerPathDialog& model, QWidget* parent = nullptr);

private:
  AnswerPathDialog& model_;
  QLineEdit* entry_ = nullptr;
};

class ReferencePathWindow : public QDialog {
  Q_OBJECT
public:
  explicit ReferencePathWindow(ReferencePathDialog& model, QWidget* parent = nullptr);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ok();
  ReferencePathDialog& model_;
  QLineEdit* entry_ = nullptr;
};

}  // namespace veltrane::qt
