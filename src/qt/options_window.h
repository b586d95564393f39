// Ini1: the options dialog over an OptionsDialog model.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "app/options_dialog.h"

namespace veltrane::qt {

class OptionsWindow : public QDialog {
  Q_OBJECT
public:
  explicit OptionsWindow(OptionsDialog& model, QWidget* parent = nullptr);

private:
  // Rebuilds the heading, the View caption and the section list from the model, then the buttons.
  void syncList();
  // Shows the current section's option captions, checked buttons, active buttons and description.
  void syncOptions();

  OptionsDialog& model_;
  QLabel* description_ = nullptr;
  QLabel* heading_ = nullptr;  // Label1
  QListWidget* list_ = nullptr;
  std::array<QRadioButton*, OptionsDialog::kOptionButtons> options_{};
  std::array<QRadioButton*, 2> active_{};
  QButtonGroup* optionGroup_ = nullptr;
  QButtonGroup* activeGroup_ = nullptr;
  QPushButton* view_ = nullptr;  // Command1(1)
  // Set while syncList fills the list, so currentRowChanged is not passed to the model.
  bool syncing_ = false;
};

}  // namespace veltrane::qt
