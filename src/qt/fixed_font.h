// A font whose glyphs all have one width, for text laid out in columns (the
// report, the grade-key help topic). The desktop's "fixed" system font is not
// always fixed: with some common font sets it resolves to a proportional face.
#pragma once

#include <QFont>

namespace veltrane::qt {

// The system fixed font when it really is fixed-pitch, else the first
// installed monospace family that is; `pointSize` <= 0 keeps the default size.
QFont fixedPitchFont(int pointSize = 0);

}  // namespace veltrane::qt
