/*
 * Builds a modal help dialog with one clickable one-line strip per help topic beside a note, the
 * chosen topic's full text in a fixed-size panel below, and links to the manual's pages. Clicking
 * a strip, giving it focus, or pressing a digit, Up or Down all end in showTopic, which records
 * the topic in shown_ and swaps the panel's text and font. The strips report their events to the
 * dialog through its event filter, which gets the topic number by finding the strip in strips_,
 * filled at slots 1 to kHelpTopicCount by the constructor.
 */
#include "qt/help_window.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "app/help_topics.h"
#include "qt/fixed_font.h"
#include "qt/qt_text.h"

namespace veltrane::qt {

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("Help1");
  setWindowTitle(kHelpCaption);
  setModal(true);
  // Ctrl+W closes it too, as it closes the report viewer and the results view.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QDialog::reject);
  auto* layout = new QGridLayout(this);
  auto* stripsBox = new QVBoxLayout;
  stripsBox->setSpacing(0);
  const auto& topics = helpTopics();
  // Topics are numbered from 1, so slot 0 of strips_ stays null and helpTopics() is read at
  // indexes 1 to kHelpTopicCount.
  for (int n = 1; n <= kHelpTopicCount; ++n) {
    // One line high: the strip holds the whole topic and shows its title.
    auto* strip = new QLabel(toQ(topics[static_cast<std::size_t>(n)]), this);
    strip->setObjectName(QStringLiteral("Label%1").arg(n));
    strip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height is one text line plus 2 pixels, so only the topic's first line (its title) is
    // visible and the rest is clipped.
    strip->setFixedSize(380, strip->fontMetrics().height() + 2);
    strip->setCursor(Qt::PointingHandCursor);
    // Reachable with the keyboard: Tab or the arrow keys move between the
    // strips, the digit keys 1 to 9 jump to one; the strip with the focus is
    // the topic shown.
    strip->setFocusPolicy(Qt::StrongFocus);
    strip->setStyleSheet("QLabel:focus { background-color: palette(highlight); color: palette(highlighted-text); }");
    // Clicks and focus changes on the strip go to this dialog's eventFilter, which turns them into
    // the strip's topic.
    strip->installEventFilter(this);
    stripsBox->addWidget(strip);
    strips_[static_cast<std::size_t>(n)] = strip;
  }
  layout->addLayout(stripsBox, 0, 0);
  auto* note = new QLabel(kHelpNote, this);
  note->setObjectName("Label11");
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  layout->addWidget(note, 0, 1);
  text_ = new QLabel(this);
  text_->setObjectName("Label10");
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setFixedSize(640, 300);
  text_->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(text_, 1, 0, 1, 2);
  // The newer windows are told in the manual: a link to each one's page, or
  // where the page is when the manual is not beside this program.
  const std::filesystem::path manual = manualFolder(fromQ(QCoreApplication::applicationDirPath()));
  QStringList links;
  for (const ManualPage& page : kManualPages) {
    const QString window = page.window;
    // With no manual folder found, each entry names the window and its docs/ file as plain text,
    // joined by semicolons instead of commas.
    if (manual.empty()) {
      links << window + ": docs/" + page.file;
      continue;
    }
    // The URL is fully encoded and then HTML-escaped so characters in the path cannot break out of
    // the href attribute.
    const QString url = QUrl::fromLocalFile(toQ((manual / page.file).string())).toString(QUrl::FullyEncoded);
    links << QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), window.toHtmlEscaped());
  }
  auto* manualLinks = new QLabel(this);
  manualLinks->setObjectName("Label12");
  manualLinks->setTextFormat(manual.empty() ? Qt::PlainText : Qt::RichText);
  manualLinks->setText("More in the manual: " + links.join(manual.empty() ? "; " : ", "));
  manualLinks->setOpenExternalLinks(true);
  manualLinks->setTextInteractionFlags(Qt::TextBrowserInteraction);
  manualLinks->setWordWrap(true);
  layout->addWidget(manualLinks, 2, 0);
  auto* back = new QPushButton("Return", this);
  back->setObjectName("Command1");
  back->setAutoDefault(false);
  connect(back, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(back, 2, 1, Qt::AlignRight | Qt::AlignBottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Starts on topic 1, matching the initial value of shown_.
  showTopic(1);
}

void HelpWindow::showTopic(int topic) {
  // An out-of-range topic changes nothing, and shown_ keeps its topic.
  if (topic < 1 || topic > kHelpTopicCount) return;
  shown_ = topic;
  text_->setText(toQ(helpTopics()[static_cast<std::size_t>(topic)]));
  // One label serves every topic, so the font is set on each call: column-laid topics need fixed
  // pitch, the rest get the general system font.
  text_->setFont(helpTopicIsMonospaced(topic) ? fixedPitchFont()
                                              : QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
  int n = 1;
  while (n <= kHelpTopicCount && watched != strips_[static_cast<std::size_t>(n)]) ++n;
  if (n > kHelpTopicCount) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // The topic is shown here as well as through FocusIn, because clicking a strip that already
      // has the focus raises no FocusIn; the press is consumed.
      strips_[static_cast<std::size_t>(n)]->setFocus(Qt::MouseFocusReason);
      showTopic(n);
      return true;
    case QEvent::FocusIn:
      showTopic(n);
      // The event still goes on, so the label repaints with its focus style.
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  int next = 0;
  // Key_1 to Key_9 minus Key_0 give 1 to 9; Key_4 gives topic 4.
  if (key >= Qt::Key_1 && key <= Qt::Key_9) next = key - Qt::Key_0;
  // Up stops at topic 1 and Down stops at the last topic.
  if (key == Qt::Key_Up) next = std::max(1, shown_ - 1);
  if (key == Qt::Key_Down) next = std::min(kHelpTopicCount, shown_ + 1);
  // Any other key, Esc included, goes to QDialog, so Esc still closes the dialog.
  if (next == 0) {
    QDialog::keyPressEvent(event);
    return;
  }
  strips_[static_cast<std::size_t>(next)]->setFocus(Qt::ShortcutFocusReason);
  showTopic(next);
}

}  // namespace veltrane::qt
