/*
 * Runs the assemble command: options become an AssembleRequest, which is planned and then written.
 * planAssembly picks and checks the questions (listed numbers or rules), shuffles the versions and
 * refuses what a sheet cannot hold, all without writing. writeAssembly prints each version through
 * the injected printer into a working folder beside the target. It then writes keys and a summary,
 * copies index files into IAINDEX, saves the test in the bank and renames the working folder into
 * place. Any exception removes what it made before rethrowing. A refusal's usage flag chooses exit
 * status 2 over 1.
 */
#include "app/assemble_command.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "bank/bank.h"
#include "bank/pick_rules.h"
#include "bank/question_files.h"
#include "core/app_folder.h"
#include "core/text.h"
#include "input/import_answer_file.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;
using bank::Bank;
using bank::BankError;

// A mistake on the command line, thrown only while options are read and turned into exit status 2.
struct Usage {
  std::string what;
};

// Refused input or a file that could not be written: nothing is kept.
using Refusal = AssembleRefusal;

// versionLetters refuses more letters than this.
constexpr std::size_t kMaxSheetVersions = 10;  // the version bubbles a sheet has room for

// A version's files are named as scan names its answer file (NAME_B.ANS),
// which is how process pairs each answer file with its index file.
std::string versionStem(const std::string& name, char letter) { return name + "_" + letter; }

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Refusal{file.string() + ": cannot be read"};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeWhole(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing before the check lets a failure in the final flush also count as not written.
  out.close();
  if (!out) throw Refusal{file.string() + ": cannot be written"};
}

bank::StoredQuestion questionToPrint(Bank& b, const std::string& text) {
  bank::QuestionId id = 0;
  try {
    std::size_t used = 0;
    // used must cover the whole text, so "12x" is refused, and so are 0 and negative numbers.
    id = std::stoll(text, &used);
    if (used != text.size() || id <= 0) throw std::invalid_argument(text);
  } catch (const std::exception&) {
    throw Refusal{"--questions: expected question numbers as `bank list` shows them, got '" + text + "'", true};
  }
  std::optional<bank::StoredQuestion> q = b.question(id);
  if (!q) throw Refusal{"question " + text + " is not in " + b.name()};
  // A question recorded only from a past test has no stem or options to print.
  if (!q->typed)
    throw Refusal{"question " + text + " is known only from a recorded test, without its text; it cannot be printed"};
  // checkQuestion returns "" for a printable question, else the reason, which is reported with the
  // question's label.
  if (const std::string why = bank::checkQuestion(q->question); !why.empty())
    throw Refusal{bank::questionLabel(std::to_string(q->id), q->question) + " cannot be printed: " + why};
  return *q;
}

std::string defaultInstructions(char version, bool several) {
  std::string text = "Choose one answer to each question and fill its circle on the answer sheet completely.";
  // The version sentence is added only when there are several versions.
  if (several) text += std::string("\nUse the answer sheet of version ") + version + ".";
  return text;
}

}  // namespace

AssemblyPlan planAssembly(Bank& b, const AssembleRequest& request) {
  AssemblyPlan plan;
  plan.test.title = trim(request.title);
  // The title is trimmed first, so a title of blanks alone is refused.
  if (plan.test.title.empty()) throw Refusal{"the test needs a title", true};
  // The title as the sheet's code carries it, which scan offers as the name.
  plan.name = request.name.empty() ? import::safeName(plan.test.title, import::kCodeTitleLength) : request.name;
  if (plan.name.empty() || plan.name.size() > import::kCodeTitleLength || import::safeName(plan.name) != plan.name)
    throw Refusal{"--name: expected up to 20 letters, digits, '-' and '_', got '" + plan.name + "'", true};
  // True when both or neither are given, so exactly one way of picking is required.
  if (request.questions.empty() == !request.rules.has_value())
    throw Refusal{"a test is picked either by its questions or by rules", true};

  // The questions, in the test's order, in their sections.
  bank::AssembledTest& test = plan.test;
  // Sections hold indexes into the flat questions list: each question is appended there and its
  // index is added to its section. A bank number named twice is refused.
  auto addQuestion = [&](const std::string& text, std::size_t section) {
    const bank::StoredQuestion q = questionToPrint(b, text);
    if (std::find(plan.ids.begin(), plan.ids.end(), q.id) != plan.ids.end())
      throw Refusal{"question " + std::to_string(q.id) + " is named twice"};
    plan.ids.push_back(q.id);
    test.sections[section].questions.push_back(test.questions.size());
    test.questions.push_back(q.question);
  };
  if (!request.rules) {
    test.sections.emplace_back();
    for (const std::string& id : request.questions) addQuestion(id, 0);
  } else {
    const auto picked =
        bank::pickByRules(*request.rules, b.pickCandidates(request.rules->section, localTimeText("%Y-%m-%d")), request.seed);
    for (const bank::PickedSection& section : picked) {
      test.sections.push_back({section.heading, {}});
      for (const std::string& id : section.ids) addQuestion(id, test.sections.size() - 1);
    }
  }
  test.bankIds = plan.ids;
  // Refuses, before anything is written, a test the sheets or index files cannot describe.
  plan.versions = bank::planVersions(test, request.letters, request.seed);
  // Starting at 2 gives every sheet at least two bubbles per question. Options of 4, 5 and 3 give
  // 5.
  std::size_t choices = 2;
  for (const bank::Question& q : test.questions) choices = std::max(choices, q.options.size());
  plan.choices = static_cast<int>(choices);
  // Not a usage refusal, so the command exits with status 1.
  if (test.questions.size() > 200) throw Refusal{"a sheet has room for at most 200 questions"};
  return plan;
}

AssembleVersionPrint versionPrint(const AssemblyPlan& plan, const AssembleRequest& request, std::size_t index,
                                  const fs::path& folder) {
  const bank::VersionPlan& version = plan.versions.at(index);
  const bool versions = plan.versions.size() > 1;
  const std::string stem = versionStem(plan.name, version.letter);
  // With one version, sheetVersions is "" (the sheet gets no version bubbles) and the default
  // instructions leave out the version sentence.
  return AssembleVersionPrint{plan.test,
                              version,
                              versions ? request.letters : "",
                              request.instructions.empty() ? defaultInstructions(version.letter, versions)
                                                           : request.instructions,
                              request.letterPaper,
                              request.idDigits,
                              plan.choices,
                              plan.test.title,
                              folder / (stem + "-booklet.pdf"),
                              folder / (stem + "-sheet.pdf")};
}

std::vector<fs::path> writeAssembly(Bank& b, const AssembleRequest& request, const AssemblyPlan& plan,
                                    const AssemblePrinter& printer) {
  const AppFolder folder(request.folder);
  const std::string& name = plan.name;
  const bool versions = plan.versions.size() > 1;
  const fs::path target = folder.printout() / name;
  // Everything is built in "~NAME.tmp" and renamed at the end, so PRINTOUT/NAME appears only once
  // complete.
  const fs::path working = folder.printout() / ("~" + name + ".tmp");
  std::vector<fs::path> indexFiles;  // written into IAINDEX, removed again on an error
  std::error_code ec;
  // These checks run before anything is created, so a refused name leaves no trace.
  if (fs::exists(target, ec)) throw Refusal{"PRINTOUT/" + name + " exists and is kept; choose another name"};
  if (versions)
    for (const bank::VersionPlan& version : plan.versions)
      if (fs::exists(folder.iaindex() / (versionStem(name, version.letter) + ".IAI"), ec))
        throw Refusal{"IAINDEX/" + versionStem(name, version.letter) + ".IAI exists and is kept; choose another name"};
  // An empty printer function means nothing can produce the PDFs.
  if (!printer) throw Refusal{"the booklets and sheets need veltrane-paper, which is not installed"};

  try {
    // A working folder left from an earlier run is cleared first; ec is checked only after
    // create_directories, which clears it on success.
    fs::remove_all(working, ec);
    fs::create_directories(working, ec);
    if (ec) throw Refusal{working.string() + ": cannot be made: " + ec.message()};
    std::string keys;
    for (std::size_t v = 0; v < plan.versions.size(); ++v) {
      const bank::VersionPlan& version = plan.versions[v];
      // The printer writes the booklet and sheet into the working folder; a non-empty answer is
      // its failure message.
      if (const std::string problem = printer(versionPrint(plan, request, v, working)); !problem.empty())
        throw Refusal{problem};
      const std::string stem = versionStem(name, version.letter);
      if (versions)
        writeWhole(working / (stem + ".IAI"), bank::indexFileText(plan.test, version, plan.versions.size()));
      // substr(10) drops the key line's 10 head characters, leaving "A: " followed by the item
      // answers, one line per version.
      keys += std::string(1, version.letter) + ": " + bank::keyLine(version).substr(10) + "\n";
    }
    writeWhole(working / (name + "-keys.txt"), keys);
    std::string summary =
        "Title: " + plan.test.title + "\nName: " + name + "\nVersions: " + request.letters +
        "\nSeed: " + std::to_string(request.seed) + "\nBank: " + b.name() + "\nMade: " + localTimeText("%Y-%m-%d") +
        "\n\n" + "Read the class's sheets with\n  veltrane scan --name " + name + " --key PRINTOUT/" + name + "/" +
        name + "-keys.txt SCAN ...\n" +
        (versions ? "and process them with --reference " + versionStem(name, plan.versions.front().letter) + ".IAI.\n"
                  : "") +
        "\nThe questions in the test's order (bank number, first words):\n";
    for (std::size_t i = 0; i < plan.ids.size(); ++i) {
      std::string words = bank::plainText(plan.test.questions[i].stemHtml);
      // Stems over 60 characters become 57 characters plus "...", exactly 60.
      if (words.size() > 60) {
        words.resize(57);
        words += "...";
      }
      summary += std::to_string(i + 1) + "\t" + std::to_string(plan.ids[i]) + "\t" + words + "\n";
    }
    writeWhole(working / (name + "-test.txt"), summary);

    // Process finds index files in IAINDEX.
    if (versions) {
      fs::create_directories(folder.iaindex(), ec);
      for (const bank::VersionPlan& version : plan.versions) {
        const std::string file = versionStem(name, version.letter) + ".IAI";
        // copy_file without overwrite options fails on an existing file, so an index file that
        // appeared after the earlier check is not replaced.
        fs::copy_file(working / file, folder.iaindex() / file, ec);
        if (ec) throw Refusal{"IAINDEX/" + file + ": cannot be written: " + ec.message()};
        // Recorded only after a successful copy, so the cleanup removes only files this call made.
        indexFiles.push_back(folder.iaindex() / file);
      }
    }
    // The test is saved only after every file is in the working folder and IAINDEX.
    b.saveTest(name, plan.ids);
    fs::rename(working, target, ec);
    if (ec) throw Refusal{"PRINTOUT/" + name + ": cannot be written: " + ec.message()};
  } catch (...) {
    fs::remove_all(working, ec);
    for (const fs::path& f : indexFiles) fs::remove(f, ec);
    throw;
  }
  std::vector<fs::path> written;
  // Lists the renamed folder, sorted, then appends the index files, which live in IAINDEX.
  for (const auto& entry : fs::directory_iterator(target, ec)) written.push_back(entry.path());
  std::sort(written.begin(), written.end());
  written.insert(written.end(), indexFiles.begin(), indexFiles.end());
  return written;
}

std::string versionLetters(const std::string& text) {
  const std::string wrong = "--versions: expected letters A to Y, got '" + text + "'";
  std::string letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Commas and blanks only separate letters.
    if (c == ',' || c == ' ') continue;
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // In "A-D", A is already taken; the '-' then adds B, C and D and skips the D. "-A" and "D-B"
    // are refused.
    if (c == '-') {
      // A range: "A-D"; its first letter is already taken.
      const char last = i + 1 < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1]))) : 0;
      // A trailing '-' gives last 0, which is not above any letter, so it is refused.
      if (letters.empty() || last <= letters.back() || last > 'Y') throw Refusal{wrong, true};
      for (char l = static_cast<char>(letters.back() + 1); l <= last; ++l) letters += l;
      ++i;
      continue;
    }
    // Lower case is accepted through u; Z and anything outside A to Y are refused.
    if (u < 'A' || u > 'Y') throw Refusal{wrong, true};
    letters += u;
  }
  if (letters.empty()) throw Refusal{wrong, true};
  // The count is taken after ranges are expanded, so "A-K" (11 letters) is refused.
  if (letters.size() > kMaxSheetVersions) throw Refusal{"--versions: a sheet has room for at most 10 versions", true};
  return letters;
}

int assembleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const AssemblePrinter& printer) {
  auto usage = [&](const std::string& what) {
    err << "veltrane: " << what << "\nTry 'veltrane --help'.\n";
    return 2;
  };
  fs::path folderPath = fs::current_path();
  std::string where, questionList;
  AssembleRequest request;
  std::optional<fs::path> rulesFile;
  std::optional<std::uint64_t> seed;
  bool hasQuestions = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Every argument is an option followed by its value; there are no plain words.
      if (!startsWith(a, "--")) throw Usage{"assemble takes no file argument, got '" + a + "'"};
      if (i + 1 >= args.size()) throw Usage{a + " needs a value"};
      const std::string& v = args[++i];
      if (a == "--folder") folderPath = v;
      else if (a == "--bank") where = v;
      else if (a == "--title") request.title = v;
      else if (a == "--questions") questionList = v, hasQuestions = true;
      else if (a == "--rules") rulesFile = v;
      else if (a == "--versions") {
        try {
          request.letters = versionLetters(v);
        } catch (const Refusal& r) {
          // A bad letter list becomes a Usage, so it follows the usage path and exit status 2.
          throw Usage{r.what};
        }
      }
      else if (a == "--name") request.name = v;
      else if (a == "--instructions") request.instructions = v;
      else if (a == "--paper") {
        const std::string p = toUpper(v);
        if (p != "A4" && p != "LETTER") throw Usage{"--paper: expected a4 or letter, got '" + v + "'"};
        request.letterPaper = p == "LETTER";
      } else if (a == "--seed") {
        try {
          std::size_t used = 0;
          seed = std::stoull(v, &used);
          // std::stoull accepts "-1" by wrapping it to a huge value, so a leading '-' is refused
          // explicitly.
          if (used != v.size() || v.front() == '-') throw std::invalid_argument(v);
        } catch (const std::exception&) {
          throw Usage{"--seed: expected a whole number, got '" + v + "'"};
        }
      } else if (a == "--id-digits") {
        // Exactly one digit, 0 to 9.
        if (v.size() != 1 || v[0] < '0' || v[0] > '9') throw Usage{"--id-digits: expected 0 to 9, got '" + v + "'"};
        request.idDigits = v[0] - '0';
      } else {
        throw Usage{"unknown option '" + a + "' of assemble"};
      }
    }
    if (trim(request.title).empty()) throw Usage{"assemble needs --title"};
    // Exactly one of the two must be given; both or neither is a usage error.
    if (hasQuestions == rulesFile.has_value()) throw Usage{"assemble needs either --questions or --rules"};
    if (hasQuestions) {
      std::stringstream list(questionList);
      for (std::string part; std::getline(list, part, ',');)
        if (part = trim(part); !part.empty()) request.questions.push_back(part);
      if (request.questions.empty())
        throw Usage{"--questions: expected question numbers, got '" + questionList + "'"};
    }
  } catch (const Usage& u) {
    return usage(u.what);
  }
  std::error_code ec;
  if (!fs::is_directory(folderPath, ec)) return usage("no folder '" + folderPath.string() + "'");
  request.folder = fs::absolute(folderPath, ec);
  // Without --bank, the bank is bank.sqlite in the program folder.
  if (where.empty()) where = (request.folder / "bank.sqlite").string();
  if (!seed) {
    // The chosen seed is printed on err so the same versions can be made again.
    seed = std::random_device{}();
    err << "veltrane: the versions are shuffled with --seed " << *seed << " (give it to make them again)\n";
  }
  request.seed = *seed;

  try {
    // A rules file that cannot be read or parsed is reported without the usage flag, so the status
    // is 1 unless the refusal says otherwise.
    if (rulesFile) request.rules = bank::parsePickRules(readWhole(*rulesFile), rulesFile->string());
    bank::BankOptions options;
    // The bank must already exist; assemble never creates one.
    options.create = false;
    Bank b = Bank::open(where, options);
    const AssemblyPlan plan = planAssembly(b, request);
    for (const fs::path& f : writeAssembly(b, request, plan, printer)) out << f.string() << "\n";
    return 0;
  } catch (const Refusal& r) {
    if (r.usage) return usage(r.what);
    err << "veltrane: " << r.what << "; nothing was written\n";
  } catch (const BankError& e) {
    err << "veltrane: " << e.what() << "; nothing was written\n";
  }
  // Reached only after a refusal without the usage flag or a bank error.
  return 1;
}

}  // namespace veltrane
