/*
 * Opens an existing item bank without creating one and finds the test's questions, falling back to
 * the test name without its version letter. For each of the first `items` questions it copies the
 * recorded history rows and flags whether the bank reports the question as failing. Questions with
 * no rows are skipped, so item numbers can have gaps. Any BankError discards what was gathered and
 * explains itself through `note`.
 */
#include "run/bank_history_lookup.h"

#include <algorithm>

#include "bank/bank.h"

namespace veltrane {

std::vector<ItemBankHistory> bankHistoryOf(const std::filesystem::path& bankFile, const std::string& testName,
                                           int items, std::string& note) {
  std::vector<ItemBankHistory> history;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(bankFile, ec)) return history;
  try {
    bank::BankOptions options;
    options.create = false;
    bank::Bank b = bank::Bank::open(bankFile.string(), options);
    std::vector<bank::QuestionId> questions = b.testQuestions(testName);
    // Versions merged back are recorded on the test's name without the
    // version letter.
    if (const std::string base = bank::withoutVersionLetter(testName); questions.empty() && !base.empty())
      questions = b.testQuestions(base);
    // A negative `items` counts as zero; e.g. 40 questions and items 25 keep the first 25.
    const std::size_t count = std::min(questions.size(), static_cast<std::size_t>(std::max(items, 0)));
    for (std::size_t i = 0; i < count; ++i) {
      const std::vector<bank::HistoryRow> rows = b.questionHistory(questions[i]);
      if (rows.empty()) continue;
      ItemBankHistory h;
      // Item numbers are one-based positions in the test's question list and stay so when earlier
      // questions had no rows.
      h.item = static_cast<int>(i + 1);
      h.question = questions[i];
      for (const bank::HistoryRow& r : rows) h.points.push_back({r.date, r.section, r.n, r.p, r.rIt});
      h.keepsFailing = !bank::keepsFailing(rows).empty();
      history.push_back(std::move(h));
    }
  } catch (const bank::BankError& e) {
    note = std::string("the item bank's history is left out: ") + e.what();
    // A failure returns an empty list, never a partial one.
    history.clear();
  }
  return history;
}

}  // namespace veltrane
