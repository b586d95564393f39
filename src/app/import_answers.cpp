/*
 * Connects the import layer to the user interface for Load Ans. prepareImport turns the chosen
 * export into a plan. existingFiles finds which of the plan's answer files would replace files
 * already in ANSWERS, and writePlan writes them. mergeIntoRosterFile then folds the plan's roster
 * into the folder's roster file. Every failure or refusal returns an empty list, so the caller
 * selects nothing. The chooser's filter and the drop test both come from the one extension list.
 */
#include "app/import_answers.h"

#include "core/text.h"
#include "input/import_answer_file.h"
#include "input/roster.h"

namespace veltrane {

namespace {

const char* const kImportExtensions[] = {".csv", ".tsv", ".txt"};

}  // namespace

std::string importFileFilter() {
  std::string patterns;
  // The first pattern gets no leading blank, so the three extensions read "*.csv *.tsv *.txt".
  for (const char* e : kImportExtensions) patterns += (patterns.empty() ? "*" : " *") + std::string(e);
  return "Answer exports: scanning apps, quiz reports, OMR results, typed sheets (" + patterns + ")";
}

bool isImportCandidate(const std::string& fileName) {
  // Both sides are upper-cased, so "Marks.CSV" matches ".csv".
  for (const char* e : kImportExtensions)
    if (endsWith(toUpper(fileName), toUpper(e))) return true;
  return false;
}

std::vector<std::string> importForLoadAns(const AppFolder& folder, Ui& ui, const std::filesystem::path& source,
                                          const std::optional<std::filesystem::path>& key) {
  import::ImportPlan plan;
  try {
    plan = import::prepareImport(import::ImportRequest{source, std::nullopt, key});
  } catch (const import::ImportError& e) {
    ui.message("Import Not Possible", e.text, Icon::Critical);
    return {};
  }
  const auto inTheWay = import::existingFiles(folder.answers(), plan);
  if (!inTheWay.empty()) {
    std::string names;
    for (const auto& n : inTheWay) names += (names.empty() ? "" : ", ") + n;
    const Answer a = ui.message("Replace Answer File?",
                                "ANSWERS already holds " + names + ".  Replace with the import of " +
                                    source.filename().string() + "?",
                                Icon::Warning, Buttons::YesNo, Answer::No);
    if (a != Answer::Yes) return {};
  }
  try {
    import::writePlan(folder.answers(), plan);
  } catch (const import::ImportError& e) {
    ui.message("Import Not Possible", e.text, Icon::Critical);
    return {};
  }
  std::string text = "Written to ANSWERS:";
  for (const auto& n : plan.answerFiles) text += " " + n;
  text += ".";
  for (const auto& m : plan.messages) text += "\n" + m;
  // The roster merge runs only after the answer files are written, and its messages join the same
  // report below the plan's own messages.
  for (const auto& m : mergeIntoRosterFile(rosterPath(folder.root()), plan.roster)) text += "\n" + m;
  ui.message("Answers Imported", text, Icon::Information);
  return plan.answerFiles;
}

}  // namespace veltrane
