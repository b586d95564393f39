// The desktop's item bank: recording a Process run and the history of its
// questions for the results view.
#include <sstream>

#include "app/bank_record.h"
#include "app/desktop.h"
#include "app/stats_command.h"
#include "run/stats_input.h"

namespace veltrane {

std::string Desktop::bankWhere() const {
  return bankLocation.empty() ? defaultBankFile(folder_).string() : bankLocation;
}

std::string Desktop::recordLastRun() {
  if (!lastRequest_ || lastRequest_->answerFiles.empty()) return "";
  RecordRequest request;
  if (const std::string missing = findAnswerFiles(folder_, lastRequest_->answerFiles, request.files); !missing.empty())
    return "not recorded: " + missing;
  std::ostringstream notes;  // an option file's complaints: Process has shown them already
  try {
    bank::Bank b = bank::Bank::open(bankWhere());
    return recordAnswerFiles(b, folder_, request, notes).text;
  } catch (const bank::BankError& e) {
    return std::string("not recorded: ") + e.what();
  } catch (const StatsInputError& e) {
    return std::string("not recorded: ") + e.what();
  }
}

std::map<int, std::vector<bank::HistoryRow>> Desktop::lastRunHistory() {
  std::map<int, std::vector<bank::HistoryRow>> byItem;
  if (!lastRequest_ || lastRequest_->answerFiles.empty()) return byItem;
  const std::string test = std::filesystem::path(lastRequest_->answerFiles.front()).stem().string();
  try {
    bank::BankOptions options;
    options.create = false;  // looking makes no bank
    bank::Bank b = bank::Bank::open(bankWhere(), options);
    // The test's own administrations name each item's question; its history
    // then takes in every test that gave it.
    std::map<int, bank::QuestionId> questionAt;
    for (const bank::HistoryRow& row : b.testHistory(test)) questionAt[row.position] = row.question;
    for (const auto& [item, id] : questionAt) byItem[item] = b.questionHistory(id);
  } catch (const bank::BankError&) {
    // No bank, or one that cannot be read: the view shows no history.
    byItem.clear();
  }
  return byItem;
}

}  // namespace veltrane
