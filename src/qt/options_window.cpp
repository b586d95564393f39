/*
 * Shows the Ini1 dialog as a view of an OptionsDialog model, with a section list, up to
 * kOptionButtons option radio buttons, two active/inactive buttons and a description. Clicks on
 * the list, the radio buttons and View go straight to the model. After a change of section or
 * view, the dialog rereads the model through syncList, which ends in syncOptions. OK calls
 * model_.ok and then accept, while Cancel only rejects and leaves the model unsaved.
 */
#include "qt/options_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace veltrane::qt {

OptionsWindow::OptionsWindow(OptionsDialog& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      model_(model) {
  setObjectName("Ini1");
  setWindowTitle("Select Optimizing Options (Press F5 to View Again)");
  setModal(true);

  heading_ = new QLabel(this);
  heading_->setObjectName("Label1");
  list_ = new QListWidget(this);
  list_->setObjectName("List1");
  list_->setFixedSize(220, 200);
  auto* optionsHeading = new QLabel("Options", this);
  optionsHeading->setObjectName("Label2");

  optionGroup_ = new QButtonGroup(this);
  activeGroup_ = new QButtonGroup(this);
  auto* optionBox = new QVBoxLayout;
  optionBox->addWidget(optionsHeading);
  for (int i = 0; i < OptionsDialog::kOptionButtons; ++i) {
    auto* button = new QRadioButton(this);
    button->setObjectName(QStringLiteral("Option1_%1").arg(i));
    optionGroup_->addButton(button, i);
    optionBox->addWidget(button);
    options_[static_cast<std::size_t>(i)] = button;
  }
  optionBox->addSpacing(12);
  const char* activeCaptions[] = {"Active, frequently changed", "Inactive, rarely changed"};
  for (int i = 0; i < 2; ++i) {
    auto* button = new QRadioButton(activeCaptions[i], this);
    button->setObjectName(QStringLiteral("Option2_%1").arg(i));
    activeGroup_->addButton(button, i);
    optionBox->addWidget(button);
    active_[static_cast<std::size_t>(i)] = button;
  }
  optionBox->addStretch();

  auto* ok = new QPushButton("&Ok", this);
  ok->setObjectName("Command1_0");
  ok->setDefault(true);
  view_ = new QPushButton(this);
  view_->setObjectName("Command1_1");
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("Command1_2");
  // Never shown: the pages they would open do not exist.
  auto* protocols = new QPushButton("&Protocols and Check Lists", this);
  protocols->setObjectName("Command1_3");
  protocols->hide();
  auto* online = new QPushButton("&Online Protocols and Check Lists", this);
  online->setObjectName("Command1_4");
  online->hide();
  auto* hint = new QLabel("Click  OK  or  Select Features.", this);
  hint->setObjectName("Label3");
  hint->setStyleSheet("color: #007000;");

  // What PXOpt.INI says about the shown section, beside its raw option lines.
  description_ = new QLabel(this);
  description_->setObjectName("Label4");
  description_->setWordWrap(true);
  description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  description_->setFixedWidth(280);
  description_->setStyleSheet("color: #303060;");

  auto* grid = new QGridLayout(this);
  grid->addWidget(heading_, 0, 0);
  grid->addWidget(list_, 1, 0);
  grid->addLayout(optionBox, 0, 1, 2, 1);
  grid->addWidget(description_, 0, 2, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(view_);
  buttons->addWidget(cancel);
  buttons->addWidget(protocols);
  buttons->addWidget(online);
  grid->addLayout(buttons, 2, 0, 1, 3);
  grid->addWidget(hint, 3, 0, 1, 3);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  // syncing_ keeps the setCurrentRow inside syncList from calling showSection, and row -1 is what
  // clearing the list reports.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (syncing_ || row < 0) return;
    model_.showSection(row);
    syncOptions();
  });
  connect(optionGroup_, &QButtonGroup::idClicked, this, [this](int id) { model_.chooseOption(id); });
  connect(activeGroup_, &QButtonGroup::idClicked, this, [this](int id) { model_.chooseActive(id); });
  connect(ok, &QPushButton::clicked, this, [this] {
    model_.ok();
    accept();
  });
  // Toggling the view changes which sections the model lists, so the whole list is rebuilt rather
  // than just the buttons.
  connect(view_, &QPushButton::clicked, this, [this] {
    model_.toggleView();
    syncList();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  syncList();
}

void OptionsWindow::syncList() {
  syncing_ = true;
  heading_->setText(toQ(model_.listHeading()));
  view_->setText(toQ(model_.viewButtonCaption()));
  // clear emits currentRowChanged(-1), which the handler above ignores.
  list_->clear();
  for (const auto& name : model_.sections()) list_->addItem(toQ(name));
  list_->setCurrentRow(model_.shownSection());
  syncing_ = false;
  syncOptions();
}

void OptionsWindow::syncOptions() {
  const auto& captions = model_.optionCaptions();
  // Exclusive groups cannot show "none chosen" while exclusive.
  optionGroup_->setExclusive(false);
  activeGroup_->setExclusive(false);
  for (int i = 0; i < OptionsDialog::kOptionButtons; ++i) {
    QRadioButton* button = options_[static_cast<std::size_t>(i)];
    // Buttons beyond optionCount are hidden and emptied. For example, with 3 options, buttons 3
    // and up stay invisible.
    const bool shown = i < model_.optionCount();
    button->setVisible(shown);
    button->setText(shown ? literal(captions[static_cast<std::size_t>(i)]) : QString());
    // An optionIndex outside the shown range, such as -1, leaves every option unchecked.
    button->setChecked(shown && model_.buttons().optionIndex == i);
  }
  for (int i = 0; i < 2; ++i) {
    QRadioButton* button = active_[static_cast<std::size_t>(i)];
    button->setVisible(model_.activeButtonsShown());
    button->setChecked(model_.buttons().activeIndex == i);
  }
  // Exclusive again, so that a user's click unchecks the other button in the group.
  optionGroup_->setExclusive(true);
  activeGroup_->setExclusive(true);
  description_->setText(toQ(model_.description()));
}

}  // namespace veltrane::qt
