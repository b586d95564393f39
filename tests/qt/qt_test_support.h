// Helpers of the window tests: files of a test folder, and modal windows
// handled from a timer once they are open.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace veltrane::qt {

inline void writeFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `handle` on the modal window once it is open (polling, so that the
// call that opens it may first process events of its own).
inline void whenModalOpens(std::function<void(QWidget*)> handle) {
  auto attempts = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [handle, attempts, poll] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      handle(modal);
    } else if (++*attempts < 300) {
      QTimer::singleShot(10, *poll);
    }
  };
  QTimer::singleShot(0, *poll);
}

}  // namespace veltrane::qt
