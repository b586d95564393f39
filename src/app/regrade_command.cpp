/*
 * regradeCommand turns the arguments into new decisions, question clears and one reason, finds the
 * named answer file in ANSWERS and hands an edit to updateDecisions. updateDecisions reads the
 * decisions file and keeps its text, applies the edit with clears before additions, checks the
 * result against the answer file as stats reads it, and only then replaces the file. On any error
 * the file is left as it was and the decisions read are returned. restoreDecisions uses the kept
 * text to undo a write after a later step fails.
 */
#include "app/regrade_command.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "analysis/regrade.h"
#include "core/app_folder.h"
#include "core/replace_file.h"
#include "core/settings.h"
#include "core/text.h"
#include "input/regrade_file.h"
#include "run/stats_input.h"

namespace veltrane {

namespace {

// At most four digits, so std::stoi cannot overflow. "0" passes here; --clear refuses it on its
// own, because 0 stands for all there.
bool isNumber(const std::string& s) {
  return !s.empty() && s.size() <= 4 && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int regradeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Writes the complaint and the hint to err and yields 2, so each branch can return it at once.
  auto usage = [&](const std::string& what) {
    err << "veltrane: " << what << "\n" << "Try 'veltrane --help'.\n";
    return 2;
  };
  std::filesystem::path folderPath = std::filesystem::current_path();
  std::string name;
  std::string reason;
  std::vector<RegradeDecision> added;
  std::vector<int> clears;  // 0: all
  const std::string today = todayText();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    // Consumes the option's value and appends one decision, or returns a usage status. Example:
    // "--accept 7=bd" splits at '=', giving question 7 and letters "BD". "--key 7=BD" is refused
    // because a key is one letter. "--credit 7" takes the whole value as the question.
    auto decision = [&](RegradeDecision::Kind kind, bool withLetters) -> std::optional<int> {
      if (!hasValue) return usage(a + " needs a question" + (withLetters ? "=LETTERS" : ""));
      const std::string& value = args[++i];
      RegradeDecision d;
      d.kind = kind;
      d.date = today;
      std::string q = value;
      if (withLetters) {
        const auto eq = value.find('=');
        if (eq == std::string::npos) return usage(a + " " + value + ": write it as Q=LETTER" + (kind == RegradeDecision::Kind::Accept ? "S" : ""));
        q = value.substr(0, eq);
        d.letters = toUpper(value.substr(eq + 1));
        if (d.letters.empty() || d.letters.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
          return usage(a + " " + value + ": letters A to Z after '='");
        if (kind == RegradeDecision::Kind::Key && d.letters.size() != 1)
          return usage(a + " " + value + ": a key is one letter");
      }
      if (!isNumber(q)) return usage(a + " " + value + ": \"" + q + "\" is no question number");
      d.question = std::stoi(q);
      added.push_back(d);
      return std::nullopt;
    };
    // Only decision sets it; checking after every option stops parsing at the first malformed
    // value.
    std::optional<int> status;
    if (a == "--folder") {
      if (!hasValue) return usage("--folder needs a folder");
      folderPath = args[++i];
    } else if (a == "--accept") {
      status = decision(RegradeDecision::Kind::Accept, true);
    } else if (a == "--key") {
      status = decision(RegradeDecision::Kind::Key, true);
    } else if (a == "--credit") {
      status = decision(RegradeDecision::Kind::Credit, false);
    } else if (a == "--drop") {
      status = decision(RegradeDecision::Kind::Drop, false);
    } else if (a == "--reason") {
      if (!hasValue) return usage("--reason needs a text");
      reason = trim(args[++i]);
      if (reason.find_first_of("\r\n") != std::string::npos) return usage("--reason: one line of text");
    } else if (a == "--clear") {
      if (!hasValue) return usage("--clear needs a question or 'all'");
      const std::string& value = args[++i];
      // A 0 in clears means every decision; the edit below treats it so.
      if (value == "all") clears.push_back(0);
      else if (isNumber(value) && std::stoi(value) > 0) clears.push_back(std::stoi(value));
      else return usage("--clear " + value + ": a question number or 'all'");
    } else if (a == "--list") {
      // Listing is what every run prints; nothing else to do.
    } else if (startsWith(a, "--")) {
      return usage("unknown option '" + a + "'");
    } else if (name.empty()) {
      name = a;
    } else {
      return usage("regrade takes one answer file ('" + name + "' and '" + a + "')");
    }
    if (status) return *status;
  }
  if (name.empty()) return usage("regrade needs an answer file");
  // The last --reason given goes to every decision of this run, whatever its place among the
  // arguments.
  for (auto& d : added) d.reason = reason;

  std::error_code ec;
  if (!std::filesystem::is_directory(folderPath, ec)) return usage("no folder '" + folderPath.string() + "'");
  const AppFolder folder(std::filesystem::absolute(folderPath, ec));
  // An empty path means no file of that name was found in ANSWERS.
  const std::filesystem::path answerFile = findNoCase(folder.answers(), name);
  if (answerFile.empty()) {
    err << "veltrane: no answer file '" << name << "' in " << folder.answers().string() << "\n";
    return 1;
  }
  const std::string answerName = answerFile.filename().string();
  const std::filesystem::path decisionsFile = folder.answers() / regradeFileName(answerName);

  const bool changes = !added.empty() || !clears.empty();
  // Clears run first, so "--clear all --drop 3" leaves just the drop of question 3. addDecision
  // then replaces a decision of the same kind on the same question.
  auto edit = [&](std::vector<RegradeDecision>& decisions) {
    for (int q : clears)
      std::erase_if(decisions, [&](const RegradeDecision& d) { return q == 0 || d.question == q; });
    for (const RegradeDecision& d : added) addDecision(decisions, d);
  };
  // Without changes (--list) the decisions are read and checked; the file stays as it is.
  const DecisionsUpdate update = updateDecisions(answerFile, edit, changes);
  if (!update.ok()) {
    err << "veltrane: " << update.error << "\n";
    return 1;
  }
  const std::vector<RegradeDecision>& decisions = update.decisions;
  if (decisions.empty()) out << "No regrade decisions for " << answerName << ".\n";
  else out << "Regrade decisions for " << answerName << " (" << decisionsFile.filename().string() << "):\n";
  for (const RegradeDecision& d : decisions) out << "  " << decisionLine(d) << "\n";
  return 0;
}

DecisionsUpdate updateDecisions(const std::filesystem::path& answerFile,
                                const std::function<void(std::vector<RegradeDecision>&)>& edit, bool write) {
  DecisionsUpdate update;
  const std::string answerName = answerFile.filename().string();
  update.file = answerFile.parent_path() / regradeFileName(answerName);
  const std::string shownFile = update.file.filename().string();
  try {
    std::vector<RegradeDecision> decisions = readDecisions(update.file);
    // Set before the edit, so an error return hands back the decisions as the file held them.
    update.decisions = decisions;
    std::error_code ec;
    // previousText stays empty when there was no file, which tells restoreDecisions to remove
    // rather than rewrite.
    if (std::filesystem::exists(update.file, ec)) {
      std::ifstream in(update.file, std::ios::binary);
      update.previousText = std::string(std::istreambuf_iterator<char>(in), {});
    }
    edit(decisions);
    // Checked against the answer file as `stats` reads it. A decision read
    // from the file keeps its line for the message; a new one has none.
    ItemAnalysisInput input = readStatsInput({answerFile}, defaultOptionSettings(), false);
    ScoringRule rule(input.versionKeys, input.itemCount);
    if (auto problem = applyDecisions(rule, decisions, input.scored, optionCount(input))) {
      update.error = (problem->line > 0 ? shownFile + ":" + std::to_string(problem->line) + ": " : "") + problem->text +
                     "; nothing changed";
      return update;
    }
    // Compares the scored questions, each '1' in the mask, with the number of drop decisions. With
    // 3 scored questions, 3 drops are refused.
    if (std::count(input.scored.begin(), input.scored.end(), '1') ==
        std::count_if(decisions.begin(), decisions.end(),
                      [](const RegradeDecision& d) { return d.kind == RegradeDecision::Kind::Drop; })) {
      update.error = "the decisions would drop every question; nothing changed";
      return update;
    }
    // With every decision cleared the file keeps its heading only.
    if (write && !replaceFile(update.file, decisionsText(decisions, answerName), workingNameFor(update.file))) {
      update.error = "cannot write " + update.file.string() + "; nothing changed";
      return update;
    }
    // Only a checked edit, and with write a stored one, replaces the decisions returned.
    update.decisions = std::move(decisions);
  } catch (const DecisionsFileError& e) {
    update.error = e.what();
  } catch (const StatsInputError& e) {
    update.error = e.what();
  }
  return update;
}

void addDecision(std::vector<RegradeDecision>& decisions, const RegradeDecision& d) {
  // Only the same question and kind is replaced: an accept and a key change on question 5 stand
  // side by side. The new decision goes to the end.
  std::erase_if(decisions, [&](const RegradeDecision& old) { return old.question == d.question && old.kind == d.kind; });
  decisions.push_back(d);
}

bool restoreDecisions(const DecisionsUpdate& update) {
  if (update.previousText)
    return static_cast<bool>(replaceFile(update.file, *update.previousText, workingNameFor(update.file)));
  // The file did not exist: the one written a moment ago holds nothing a teacher wrote.
  std::error_code ec;
  // remove on a file that is already gone sets no error, so that case also counts as restored.
  std::filesystem::remove(update.file, ec);
  return !ec;
}

}  // namespace veltrane
