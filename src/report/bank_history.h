// A question's past as the item bank recorded it, for the reports: p and
// r_it at each administration, oldest first.
#pragma once

#include <string>
#include <vector>

namespace veltrane {

struct BankHistoryPoint {
  std::string date;  // YYYY-MM-DD given
  std::string section;
  int n = 0;
  double p = 0, rIt = 0;
};

struct ItemBankHistory {
  int item = 0;                 // the item's number in this run
  long long question = 0;       // the bank's number of the question
  std::vector<BankHistoryPoint> points;
  bool keepsFailing = false;    // r_it under the bank's threshold in two or more administrations
};

}  // namespace veltrane
