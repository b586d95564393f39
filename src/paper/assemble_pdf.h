// An assembled test's version on paper: its booklet and its answer sheet as
// PDF files, for `veltrane assemble` and the Bank window alike. Needs a
// QGuiApplication.
#pragma once

#include <string>

#include "app/assemble_command.h"
#include "paper/pdf_booklet.h"

namespace veltrane::paper {

// The version's booklet: its sections and questions in the printed order,
// options in the printed order.
Booklet assembledBooklet(const AssembleVersionPrint& job);

// Writes job.booklet and job.sheet; "" or why not (naming the file).
std::string printVersion(const AssembleVersionPrint& job);

}  // namespace veltrane::paper
