/*
 * Turns one version of an assembled test into two PDFs: the question booklet, with the questions
 * in the version's order, and a matching answer sheet. printVersion writes the booklet first and
 * returns the first failure's message. An empty string means both files were written.
 */
#include "paper/assemble_pdf.h"

#include "paper/pdf_sheet.h"
#include "paper/sheet_layout.h"

namespace veltrane::paper {

Booklet assembledBooklet(const AssembleVersionPrint& job) {
  Booklet booklet;
  booklet.title = job.test.title;
  booklet.version = job.version.letter;
  booklet.instructions = job.instructions;
  booklet.paper = job.letter ? Paper::Letter : Paper::A4;
  const auto& printed = job.version.questions;
  for (std::size_t s = 0; s < job.test.sections.size(); ++s) {
    BookletSection section;
    section.heading = job.test.sections[s].heading;
    // Section s runs from its own start to the next section's start, and the last section runs to
    // the end of the printed list. sectionStarts therefore needs one entry for each of the test's
    // sections.
    const std::size_t end = s + 1 < job.version.sectionStarts.size() ? job.version.sectionStarts[s + 1] : printed.size();
    for (std::size_t i = job.version.sectionStarts[s]; i < end; ++i) {
      const bank::Question& q = job.test.questions[printed[i].source];
      BookletQuestion bq;
      bq.stemHtml = q.stemHtml;
      // Options are taken in the version's order, each one an index into the source question's
      // options.
      for (const std::size_t option : printed[i].options) bq.optionsHtml.push_back(q.options[option].html);
      bq.images = q.images;
      section.questions.push_back(std::move(bq));
    }
    booklet.sections.push_back(std::move(section));
  }
  return booklet;
}

std::string printVersion(const AssembleVersionPrint& job) {
  const Booklet booklet = assembledBooklet(job);
  if (const BookletResult r = writeBookletPdf(booklet, job.booklet); !r.problem.empty())
    return job.booklet.filename().string() + ": " + r.problem;

  SheetDesign design;
  design.questions = static_cast<int>(job.version.questions.size());
  design.choices = job.choices;
  design.idDigits = job.idDigits;
  design.versions = job.sheetVersions;
  // The sheet takes the booklet's paper size, so the two match.
  design.paper = booklet.paper;
  design.form = 2;
  design.title = job.sheetTitle;
  if (const std::string problem = designProblem(design); !problem.empty()) return "the answer sheet: " + problem;
  // The title gets " - version <letter>" only when the sheet carries versions. Otherwise the
  // letter passed to writeSheetPdf is 0.
  const std::string title = job.sheetTitle + (job.sheetVersions.empty() ? "" : std::string(" - version ") + job.version.letter);
  if (const std::string error = writeSheetPdf(buildLayout(design), title, job.sheet.string(),
                                              job.sheetVersions.empty() ? 0 : job.version.letter);
      !error.empty())
    return job.sheet.filename().string() + ": " + error;
  return "";
}

}  // namespace veltrane::paper
