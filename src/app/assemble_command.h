// `veltrane assemble`: a test from the bank, in versions, with everything
// for printing in one new folder.
//
//   veltrane assemble [--folder DIR] [--bank FILE|postgresql://...] --title TEXT
//                     (--questions ID,ID,... | --rules FILE.json) [--versions A,B,C,D]
//                     [--seed N] [--name NAME] [--paper a4|letter] [--instructions TEXT]
//                     [--id-digits D]
//
// Writes DIR/PRINTOUT/NAME/: per version V the booklet NAME_V-booklet.pdf,
// the answer sheet NAME_V-sheet.pdf (its version bubble printed filled) and,
// with several versions, the index file NAME_V.IAI (also put in DIR/IAINDEX,
// where process finds it; scan names the version's answer file NAME_V.ANS); NAME-keys.txt (a line "V: KEY" per version, what
// `scan --key` takes) and NAME-test.txt (title, seed, the questions in the
// test's order). The test is saved in the bank under NAME, so recording its
// answer files puts their statistics on its questions. NAME defaults to the
// title as a sheet's code carries it. Nothing is replaced: an existing
// folder or index file of that name is refused, and on any error nothing
// is left behind.
// Exit status: 0 written, 1 bad input or a bank problem, 2 usage error.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bank/assembly.h"

namespace veltrane {

// One version to print; the PDF writer is the executable's that links Qt.
struct AssembleVersionPrint {
  const bank::AssembledTest& test;
  const bank::VersionPlan& version;
  std::string sheetVersions;  // every version's letter ("" with one version: no version bubbles)
  std::string instructions;   // plain text, one paragraph per line
  bool letter = false;        // US letter, else A4
  int idDigits = 9;
  int choices = 2;            // bubbles per question on the sheet
  std::string sheetTitle;     // the title the sheet prints and its code carries
  std::filesystem::path booklet, sheet;
};
// Returns "" or why a file could not be written.
using AssemblePrinter = std::function<std::string(const AssembleVersionPrint&)>;

int assembleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const AssemblePrinter& printer);

}  // namespace veltrane
