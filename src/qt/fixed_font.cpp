#include "qt/fixed_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace veltrane::qt {

namespace {

bool isFixed(const QFont& font) { return QFontInfo(font).fixedPitch(); }

QFont sized(QFont font, int pointSize) {
  if (pointSize > 0) font.setPointSize(pointSize);
  return font;
}

}  // namespace

QFont fixedPitchFont(int pointSize) {
  const QFont system = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pointSize);
  if (isFixed(system)) return system;

  // The generic family with the style hint lets fontconfig pick its own
  // monospace choice; the named families cover font sets where it does not.
  static const QStringList kFamilies = {QStringLiteral("monospace"),       QStringLiteral("DejaVu Sans Mono"),
                                        QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono"),
                                        QStringLiteral("Noto Mono"),       QStringLiteral("Nimbus Mono PS"),
                                        QStringLiteral("Courier New"),     QStringLiteral("Courier")};
  for (const QString& family : kFamilies) {
    QFont candidate(family);
    candidate.setStyleHint(QFont::Monospace, QFont::PreferMatch);
    candidate.setFixedPitch(true);
    candidate = sized(candidate, pointSize > 0 ? pointSize : system.pointSize());
    if (isFixed(candidate)) return candidate;
  }
  // Any installed family the database itself calls fixed-pitch.
  const QStringList families = QFontDatabase::families();
  for (const QString& family : families) {
    if (!QFontDatabase::isFixedPitch(family)) continue;
    QFont candidate = sized(QFont(family), pointSize > 0 ? pointSize : system.pointSize());
    if (isFixed(candidate)) return candidate;
  }
  return system;
}

}  // namespace veltrane::qt
