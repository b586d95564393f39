// The regrade actions of the results view: a decision on a question of the
// last run is recorded in the first answer file's decisions file, then the
// run is done again and its files written in place.
#include <algorithm>

#include "app/desktop.h"
#include "app/regrade_command.h"
#include "core/program_end.h"
#include "core/text.h"
#include "input/regrade_file.h"

namespace veltrane {

namespace {

// Two line breaks, putting a blank line before the closing sentence of a failure message.
const std::string kCrLf2 = std::string(kCrLf) + kCrLf;
const char* const kRegradeTitle = "Regrade Not Possible";

// The Ui of a run done again: its questions take the answers that let it go
// on (they were answered so the first time), its monitor stays closed and its
// messages are kept, so that a failure can say why.
class RerunUi : public WindowlessUi {
public:
  // Every question of the rerun gets its default answer and its text recorded. regrade shows the
  // last one when the run fails.
  Answer message(const std::string& title, const std::string& text, Icon, Buttons, Answer defaultAnswer) override {
    messages.push_back(title + ": " + text);
    return defaultAnswer;
  }
  using Ui::message;
  // An input prompt is answered with the text it offers, as if confirmed unchanged.
  std::optional<std::string> input(const std::string&, const std::string&, const std::string& text) override {
    return text;
  }
  std::vector<std::string> messages;
};

// "B", "b, d" or "BD " -> "B" / "BD"; "" when anything but letters and separators is there.
std::string lettersOf(const std::string& text) {
  // Spaces, commas and '+' are skipped, lower case is raised, and repeats are kept once. "b, d, b"
  // gives "BD", while "B1" gives "" because of the digit.
  std::string letters;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '+') continue;
    const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper < 'A' || upper > 'Z') return "";
    if (letters.find(upper) == std::string::npos) letters += upper;
  }
  return letters;
}

// Matches every recorded field, date and reason included. An undo therefore removes only the exact
// decision shown, not another of the same kind on that question.
bool sameDecision(const RegradeDecision& a, const RegradeDecision& b) {
  return a.question == b.question && a.kind == b.kind && a.letters == b.letters && a.date == b.date &&
         a.reason == b.reason;
}

}  // namespace

// Refuses, with a message, in four cases: nothing has been processed, the view belongs to an
// earlier run, the weight line leaves the question out, or the question does not exist. Otherwise
// it returns the view's row.
const QuestionRow* Desktop::questionFor(int run, int question) {
  if (!lastResults || !lastRequest_ || lastRequest_->answerFiles.empty()) {
    ui_.message("No Results Yet", "Select (1) Answer File(s) and click (3) Process before regrading a question.",
                Icon::Information);
    return nullptr;
  }
  if (run != lastResults->run) {
    ui_.message("Results Changed",
                "Process has run again since this view was made; the view now shows the latest run.  Choose the "
                "question again there.",
                Icon::Information);
    return nullptr;
  }
  for (const QuestionRow& row : lastResults->questions) {
    if (row.item != question) continue;
    if (!row.weighted) {
      ui_.message(kRegradeTitle,
                  "Question " + std::to_string(question) +
                      " is not scored: the weight line of the answer file leaves it out, so no decision applies to it.",
                  Icon::Information);
      return nullptr;
    }
    return &row;
  }
  ui_.message(kRegradeTitle, "The test has no question " + std::to_string(question) + ".", Icon::Information);
  return nullptr;
}

// Shared by every regrade action. It asks for a reason when a new decision is given, and
// cancelling aborts. It records the edit through updateDecisions on the first answer file, then
// runs Process again with a RerunUi. If the rerun fails, the decisions file is put back, so the
// file and the shown results stay in step.
bool Desktop::regrade(int question, const std::string& what,
                      const std::function<void(std::vector<RegradeDecision>&)>& edit, RegradeDecision* added) {
  if (added) {
    auto reason = ui_.input("Regrade Reason",
                            "Question " + std::to_string(question) + ", " + what +
                                ".  The reason, if you want one listed with it in the report:",
                            "");
    if (!reason) return false;
    added->reason = trim(*reason);
    // Line breaks become spaces, keeping the reason on one line, as the command line also
    // requires.
    std::replace_if(added->reason.begin(), added->reason.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  }
  // Decisions are kept with the first answer file of the last request only.
  const std::filesystem::path answerFile = folder_.answers() / lastRequest_->answerFiles.front();
  const DecisionsUpdate update = updateDecisions(answerFile, edit);
  if (!update.ok()) {
    ui_.message(kRegradeTitle, "Question " + std::to_string(question) + ", " + what + ": " + update.error + ".",
                Icon::Warning);
    return false;
  }

  // The same Process again, with the decisions as the file now has them.
  const ItemAnalysis before = *lastAnalysis_;
  RerunUi quiet;
  Context ctx{run, options, folder_, quiet};
  ProcessOutcome outcome;
  ui_.busy(true);
  try {
    outcome = processCommand(ctx, *lastRequest_, shell.resultsUnkept);
  } catch (const ProgramEnd&) {
    // A ProgramEnd thrown during the rerun counts as a run that did not happen.
    outcome.ran = false;
  }
  ui_.busy(false);
  if (!outcome.ran) {
    const bool restored = restoreDecisions(update);
    std::string text = "Question " + std::to_string(question) + ", " + what + ": the run could not be done again";
    // The last message the rerun showed, if any, explains the failure after a line break.
    text += quiet.messages.empty() ? std::string(".") : ":" + std::string(kCrLf) + quiet.messages.back();
    text += kCrLf2 + (restored ? "The decisions file is as it was." : "The decisions file " +
                                                                          update.file.filename().string() +
                                                                          " could not be put back; check it.");
    ui_.message(kRegradeTitle, text, Icon::Warning);
    return false;
  }
  const std::string reportName = finishRun(outcome);
  // lastResults->change keeps the comparison text, which is also shown in the message area.
  lastResults->change = regradeChangeText(question, what, before, *lastAnalysis_);
  showMessageArea(lastResults->change + "  Recorded in " + update.file.filename().string() + "; the report " +
                  reportName + " and its item analysis files are written again.");
  // The main window shows box 3 and the green area afresh.
  ui_.refreshResultsList();
  return true;
}

bool Desktop::decide(int question, RegradeDecision::Kind kind, const std::string& letters) {
  RegradeDecision d;
  d.question = question;
  d.kind = kind;
  d.letters = letters;
  d.date = todayText();
  // decide hands regrade an edit that adds d through addDecision. d is passed as `added` too, so
  // the reason asked for lands in d before the edit runs.
  return regrade(question, decisionText(d), [&](std::vector<RegradeDecision>& all) { addDecision(all, d); }, &d);
}

bool Desktop::acceptAlso(int run, int question) {
  const QuestionRow* row = questionFor(run, question);
  if (!row) return false;
  const auto text = ui_.input("Accept Also",
                              "Question " + std::to_string(question) + " (key " + row->key +
                                  "): the other letter or letters that earn the point too, for example C or CD:",
                              "");
  if (!text) return false;
  // An empty result covers both an empty entry and any character other than letters and
  // separators.
  const std::string letters = lettersOf(*text);
  if (letters.empty()) {
    ui_.message(kRegradeTitle, "\"" + trim(*text) + "\" names no letter A to Z: nothing changed.", Icon::Information);
    return false;
  }
  return decide(question, RegradeDecision::Kind::Accept, letters);
}

bool Desktop::changeKey(int run, int question) {
  const QuestionRow* row = questionFor(run, question);
  if (!row) return false;
  const auto text =
      ui_.input("Change Key", "Question " + std::to_string(question) + " (key " + row->key + "): the right letter:", "");
  if (!text) return false;
  const std::string letter = lettersOf(*text);
  // Two distinct letters, or none, are refused. "c, c" still counts as one, since repeats are kept
  // once.
  if (letter.size() != 1) {
    ui_.message(kRegradeTitle, "\"" + trim(*text) + "\" is not one letter A to Z: nothing changed.", Icon::Information);
    return false;
  }
  return decide(question, RegradeDecision::Kind::Key, letter);
}

bool Desktop::creditEveryone(int run, int question) {
  // questionFor shows its own message on refusal, so a null row just ends the action.
  return questionFor(run, question) && decide(question, RegradeDecision::Kind::Credit, "");
}

bool Desktop::dropQuestion(int run, int question) {
  return questionFor(run, question) && decide(question, RegradeDecision::Kind::Drop, "");
}

bool Desktop::undoQuestion(int run, int question) {
  if (!questionFor(run, question)) return false;
  const std::vector<RegradeDecision>& shown = lastResults->decisions;
  // Searches from the end, so the decision listed last for the question is the one undone.
  auto last = std::find_if(shown.rbegin(), shown.rend(), [&](const RegradeDecision& d) { return d.question == question; });
  if (last == shown.rend()) {
    ui_.message(kRegradeTitle, "Question " + std::to_string(question) + " has no regrade decision to undo.",
                Icon::Information);
    return false;
  }
  // Turns the reverse iterator into a forward index. With 4 decisions and the match at the last,
  // rend minus last is 4, giving index 3.
  return undoDecision(run, static_cast<std::size_t>(shown.rend() - last - 1));
}

bool Desktop::undoDecision(int run, std::size_t index) {
  if (!lastResults || index >= lastResults->decisions.size()) return false;  // no such row in the list
  // Also refuses when the view is from an earlier run or the question is no longer scored.
  if (!questionFor(run, lastResults->decisions[index].question)) return false;
  const RegradeDecision undone = lastResults->decisions[index];
  const std::string what = "undo of " + decisionText(undone);
  // The file may have been edited since the view was made: the decision
  // itself goes, not whatever stands at its place now.
  const std::filesystem::path file = folder_.answers() / regradeFileName(lastRequest_->answerFiles.front());
  try {
    // Read again before editing: the undo goes ahead only if an identical decision is still in the
    // file.
    const std::vector<RegradeDecision> inFile = readDecisions(file);
    if (std::none_of(inFile.begin(), inFile.end(), [&](const RegradeDecision& d) { return sameDecision(d, undone); })) {
      ui_.message(kRegradeTitle,
                  "Question " + std::to_string(undone.question) + ", " + what + ": the decision is no longer in " +
                      file.filename().string() + " (changed since this run).  Process again to see the file as it is.",
                  Icon::Information);
      return false;
    }
  } catch (const DecisionsFileError& e) {
    // A decisions file that cannot be read is reported and nothing is changed.
    ui_.message(kRegradeTitle, "Question " + std::to_string(undone.question) + ", " + what + ": " + e.what() + ".",
                Icon::Warning);
    return false;
  }
  // The edit removes the first identical decision only. nullptr skips the reason prompt.
  return regrade(undone.question, what, [&](std::vector<RegradeDecision>& all) {
    auto it = std::find_if(all.begin(), all.end(), [&](const RegradeDecision& d) { return sameDecision(d, undone); });
    if (it != all.end()) all.erase(it);
  }, nullptr);
}

}  // namespace veltrane
