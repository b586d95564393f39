// Recording answer files in the item bank: what `veltrane bank record` and
// the desktop's "Record in the bank" both do. The files are analysed as
// `veltrane stats` analyses them (the regrade decisions beside them applied),
// versions with index files merged through them first; the test is known by
// the first file's name, the administration by the files' bytes, so
// recording the same files again adds nothing.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "core/app_folder.h"

namespace veltrane {

// The bank a program folder uses unless another is named.
std::filesystem::path defaultBankFile(const AppFolder& folder);

struct RecordRequest {
  std::vector<std::filesystem::path> files;  // the answer files, as found (findAnswerFiles)
  std::string date;     // YYYY-MM-DD; "" = the first file's date
  std::string section;  // class or section; "" = none
  bool rasch = false;   // also the Rasch difficulties
  // The index file the versions are merged onto ("" = the first file's).
  // Files with index files in IAINDEX are merged through them as Process
  // merges them and recorded as one administration on the test named
  // without its version letter (SQ3A..SQ3D: SQ3; Unit_5_A..Unit_5_D: Unit_5).
  std::string reference;
};

struct RecordedRun {
  bank::AdministrationRecord administration;
  bank::RecordOutcome outcome;
  // For the teacher: what was recorded, or that the files were recorded
  // before (then nothing was added).
  std::string text;
};

// Throws bank::BankError (a file that cannot be read, the bank) and
// StatsInputError (a file that is no answer file); nothing is recorded then.
// Notes that do not stop the record (an option file's, a Rasch fit that
// failed) go to `err`.
RecordedRun recordAnswerFiles(bank::Bank& bank, const AppFolder& folder, const RecordRequest& request,
                              std::ostream& err);

}  // namespace veltrane
