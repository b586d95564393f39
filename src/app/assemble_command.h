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

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bank/assembly.h"
#include "bank/bank.h"
#include "bank/pick_rules.h"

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

// What to assemble: the command's options, or the Bank window's fields.
struct AssembleRequest {
  std::filesystem::path folder;          // the program folder (PRINTOUT, IAINDEX)
  std::string title;
  std::string name;                      // "" = the title as a sheet's code carries it
  std::vector<std::string> questions;    // bank numbers in the test's order, or
  std::optional<bank::PickRules> rules;  // a pick by rules
  std::string letters = "A";             // the versions; the first is the reference
  std::uint64_t seed = 0;
  bool letterPaper = false;
  int idDigits = 9;
  std::string instructions;              // "" = the usual ones for each version
};

// The test as it will print; nothing is written yet.
struct AssemblyPlan {
  std::string name;
  bank::AssembledTest test;
  std::vector<bank::QuestionId> ids;          // the bank's numbers, in the test's order
  std::vector<bank::VersionPlan> versions;
  int choices = 2;                            // bubbles per question on the sheets
};

// Why a test is not assembled; `usage` marks a request the command line got
// wrong (its exit status 2).
struct AssembleRefusal {
  std::string what;
  bool usage = false;
};

// "A,B,C,D", "ABCD", "a, b" or "A-D" -> "ABCD" (at most 10).
// Throws AssembleRefusal (usage).
std::string versionLetters(const std::string& text);

// The questions picked and checked and the versions shuffled. Throws
// AssembleRefusal or bank::BankError.
AssemblyPlan planAssembly(bank::Bank& bank, const AssembleRequest& request);

// The print job of version `index`, its booklet and sheet named in `folder`.
AssembleVersionPrint versionPrint(const AssemblyPlan& plan, const AssembleRequest& request, std::size_t index,
                                  const std::filesystem::path& folder);

// Writes PRINTOUT/NAME through a working folder, the index files into
// IAINDEX, and saves the test in the bank under NAME. Returns the files
// written (the folder's, sorted, then the index files). Throws
// AssembleRefusal or bank::BankError and then leaves nothing behind;
// nothing is replaced.
std::vector<std::filesystem::path> writeAssembly(bank::Bank& bank, const AssembleRequest& request,
                                                 const AssemblyPlan& plan, const AssemblePrinter& printer);

int assembleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const AssemblePrinter& printer);

}  // namespace veltrane
