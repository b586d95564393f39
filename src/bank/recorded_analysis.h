// An administration as the bank records it, taken from the item analysis of
// `veltrane stats` (analysis/item_analysis.h): per scored item n, p, r_it,
// r_ir, alpha if deleted, the shares of each option, of blanks and of
// several marks, flags, regrade decisions and, when the Rasch model was
// fitted, the item's difficulty.
#pragma once

#include <string>

#include "analysis/item_analysis.h"
#include "bank/bank.h"

namespace veltrane::bank {

// testName, date, section, contentHash and source are the caller's; the rest
// comes from `analysis`. A mark of several answers (written 'Z', never a key
// letter) and a mark that is no letter count as several marks, not as an option.
AdministrationRecord administrationFrom(const ItemAnalysis& analysis, std::string testName, std::string date,
                                        std::string section, std::string contentHash, std::string source);

}  // namespace veltrane::bank
