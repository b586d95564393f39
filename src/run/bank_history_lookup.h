// The item bank's history of a run's test, for the reports.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/bank_history.h"

namespace veltrane {

// The history of each of the test's first `items` questions in the bank at
// `bankFile` (a SQLite file; nothing is made), the test known by its name
// as `bank record` names it (also without a version letter). Empty when there is no bank file or the bank
// does not know the test; also when the bank cannot be read, and `note` then
// says why (the reports are written all the same).
std::vector<ItemBankHistory> bankHistoryOf(const std::filesystem::path& bankFile, const std::string& testName,
                                           int items, std::string& note);

}  // namespace veltrane
