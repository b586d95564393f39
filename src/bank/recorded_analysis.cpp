/*
 * Copies one item analysis into the record the bank stores. Test-level numbers go on the
 * administration. Each analysed item becomes an ItemRecord carrying its statistics and option
 * shares, plus its difficulty when a usable Rasch fit exists.
 */
#include "bank/recorded_analysis.h"

namespace veltrane::bank {

AdministrationRecord administrationFrom(const ItemAnalysis& analysis, std::string testName, std::string date,
                                        std::string section, std::string contentHash, std::string source) {
  AdministrationRecord a;
  a.testName = std::move(testName);
  a.date = std::move(date);
  a.section = std::move(section);
  a.contentHash = std::move(contentHash);
  a.source = std::move(source);
  a.students = analysis.test.n;
  a.mean = analysis.test.mean;
  a.sd = analysis.test.sd;
  a.reliability = analysis.test.reliability;
  a.optionCount = analysis.test.optionCount;
  // rasch stays null unless psychometrics, its Rasch fit and ok() all hold; when it is null,
  // raschB keeps its default for every item.
  const RaschFit* rasch = analysis.psychometrics && analysis.psychometrics->rasch && analysis.psychometrics->rasch->ok()
                              ? &*analysis.psychometrics->rasch
                              : nullptr;
  for (const ItemResult& item : analysis.items) {
    ItemRecord r;
    r.position = item.item;
    r.key = item.key;
    r.n = item.n;
    r.p = item.p;
    r.rIt = item.rIt;
    r.rIr = item.rIr;
    r.alphaIfDeleted = item.alphaIfDeleted;
    r.flags = flagText(item.flags);
    r.decision = item.decision;
    for (const OptionResult& o : item.options) {
      // Shares are summed rather than assigned: "omit" goes to blanks, and "other" or "Z" to
      // several marks. A one-letter name becomes an option share, and any longer name is dropped.
      if (o.option == "omit") r.blankShare += o.p;
      else if (o.option == "other" || o.option == "Z") r.severalShare += o.p;
      else if (o.option.size() == 1) r.optionShares.emplace_back(o.option[0], o.p);
    }
    if (rasch) {
      const auto& numbers = analysis.psychometrics->itemNumbers;
      // itemNumbers and rasch->items are matched by index, up to the shorter of the two, and an
      // item the fit excluded gets no difficulty.
      for (std::size_t i = 0; i < numbers.size() && i < rasch->items.size(); ++i)
        if (numbers[i] == item.item && !rasch->items[i].excluded) r.raschB = rasch->items[i].b;
    }
    a.items.push_back(std::move(r));
  }
  return a;
}

}  // namespace veltrane::bank
