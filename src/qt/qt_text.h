// Text at the toolkit boundary: the program's texts are bytes (file names in
// the locale's encoding, messages in ASCII with CR LF breaks); Qt wants
// QString with LF breaks.
#pragma once

#include <QString>
#include <string>

namespace veltrane::qt {

inline QString toQ(const std::string& text) {
  QString s = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

inline std::string fromQ(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A caption shown where "&" would mark an access key, but none is wanted.
inline QString literal(const std::string& text) { return toQ(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace veltrane::qt
