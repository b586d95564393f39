// Our answer sheet as a vector PDF (QPdfWriter and QPainter), drawn from the
// same layout the reader uses. Needs a QGuiApplication.
#pragma once

#include <string>

#include "paper/sheet_layout.h"

namespace veltrane::paper {

// Writes every page of `layout` to `pdfPath` with `title` on top. Returns ""
// or the reason the file could not be written. `printedVersion` (a letter of
// the design's versions) is printed filled in, for a test printed in
// versions whose sheets are handed out with their booklets.
std::string writeSheetPdf(const SheetLayout& layout, const std::string& title, const std::string& pdfPath,
                          char printedVersion = 0);

}  // namespace veltrane::paper
