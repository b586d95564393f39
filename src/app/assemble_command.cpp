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

struct Usage {
  std::string what;
};

// Refused input or a file that could not be written: nothing is kept.
struct Refusal {
  std::string what;
};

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
  out.close();
  if (!out) throw Refusal{file.string() + ": cannot be written"};
}

// "A,B,C,D", "ABCD" or "a, b" -> "ABCD".
std::string versionLetters(const std::string& text) {
  std::string letters;
  for (const char c : text) {
    if (c == ',' || c == ' ') continue;
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u < 'A' || u > 'Y') throw Usage{"--versions: expected letters A to Y, got '" + text + "'"};
    letters += u;
  }
  if (letters.empty()) throw Usage{"--versions: expected letters A to Y, got '" + text + "'"};
  if (letters.size() > kMaxSheetVersions) throw Usage{"--versions: a sheet has room for at most 10 versions"};
  return letters;
}

bank::StoredQuestion questionToPrint(Bank& b, const std::string& text) {
  bank::QuestionId id = 0;
  try {
    std::size_t used = 0;
    id = std::stoll(text, &used);
    if (used != text.size() || id <= 0) throw std::invalid_argument(text);
  } catch (const std::exception&) {
    throw Usage{"--questions: expected question numbers as `bank list` shows them, got '" + text + "'"};
  }
  std::optional<bank::StoredQuestion> q = b.question(id);
  if (!q) throw Refusal{"question " + text + " is not in " + b.name()};
  if (!q->typed)
    throw Refusal{"question " + text + " is known only from a recorded test, without its text; it cannot be printed"};
  if (const std::string why = bank::checkQuestion(q->question); !why.empty())
    throw Refusal{bank::questionLabel(std::to_string(q->id), q->question) + " cannot be printed: " + why};
  return *q;
}

std::string defaultInstructions(char version, bool several) {
  std::string text = "Choose one answer to each question and fill its circle on the answer sheet completely.";
  if (several) text += std::string("\nUse the answer sheet of version ") + version + ".";
  return text;
}

}  // namespace

int assembleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const AssemblePrinter& printer) {
  auto usage = [&](const std::string& what) {
    err << "veltrane: " << what << "\nTry 'veltrane --help'.\n";
    return 2;
  };
  fs::path folderPath = fs::current_path();
  std::string where, title, questionList, name, instructions, letters = "A";
  std::optional<fs::path> rulesFile;
  std::optional<std::uint64_t> seed;
  bool letterPaper = false;
  int idDigits = 9;
  bool hasQuestions = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (!startsWith(a, "--")) throw Usage{"assemble takes no file argument, got '" + a + "'"};
      if (i + 1 >= args.size()) throw Usage{a + " needs a value"};
      const std::string& v = args[++i];
      if (a == "--folder") folderPath = v;
      else if (a == "--bank") where = v;
      else if (a == "--title") title = v;
      else if (a == "--questions") questionList = v, hasQuestions = true;
      else if (a == "--rules") rulesFile = v;
      else if (a == "--versions") letters = versionLetters(v);
      else if (a == "--name") name = v;
      else if (a == "--instructions") instructions = v;
      else if (a == "--paper") {
        const std::string p = toUpper(v);
        if (p != "A4" && p != "LETTER") throw Usage{"--paper: expected a4 or letter, got '" + v + "'"};
        letterPaper = p == "LETTER";
      } else if (a == "--seed") {
        try {
          std::size_t used = 0;
          seed = std::stoull(v, &used);
          if (used != v.size() || v.front() == '-') throw std::invalid_argument(v);
        } catch (const std::exception&) {
          throw Usage{"--seed: expected a whole number, got '" + v + "'"};
        }
      } else if (a == "--id-digits") {
        if (v.size() != 1 || v[0] < '0' || v[0] > '9') throw Usage{"--id-digits: expected 0 to 9, got '" + v + "'"};
        idDigits = v[0] - '0';
      } else {
        throw Usage{"unknown option '" + a + "' of assemble"};
      }
    }
    if (trim(title).empty()) throw Usage{"assemble needs --title"};
    if (hasQuestions == rulesFile.has_value()) throw Usage{"assemble needs either --questions or --rules"};
    // The title as the sheet's code carries it, which scan offers as the name.
    if (name.empty()) name = import::safeName(trim(title), import::kCodeTitleLength);
    if (name.empty() || name.size() > import::kCodeTitleLength || import::safeName(name) != name) throw Usage{"--name: expected up to 20 letters, digits, '-' and '_', got '" + name + "'"};
  } catch (const Usage& u) {
    return usage(u.what);
  }
  std::error_code ec;
  if (!fs::is_directory(folderPath, ec)) return usage("no folder '" + folderPath.string() + "'");
  const AppFolder folder(fs::absolute(folderPath, ec));
  if (where.empty()) where = (folder.root() / "bank.sqlite").string();
  const bool versions = letters.size() > 1;
  if (!seed) {
    seed = std::random_device{}();
    err << "veltrane: the versions are shuffled with --seed " << *seed << " (give it to make them again)\n";
  }

  const fs::path target = folder.printout() / name;
  const fs::path working = folder.printout() / ("~" + name + ".tmp");
  std::vector<fs::path> indexFiles;  // written into IAINDEX, removed again on an error
  bool done = false;
  try {
    bank::BankOptions options;
    options.create = false;
    Bank b = Bank::open(where, options);

    // The questions, in the test's order, in their sections.
    bank::AssembledTest test;
    test.title = trim(title);
    std::vector<bank::QuestionId> ids;
    auto addQuestion = [&](const std::string& text, std::size_t section) {
      const bank::StoredQuestion q = questionToPrint(b, text);
      if (std::find(ids.begin(), ids.end(), q.id) != ids.end())
        throw Refusal{"question " + std::to_string(q.id) + " is named twice"};
      ids.push_back(q.id);
      test.sections[section].questions.push_back(test.questions.size());
      test.questions.push_back(q.question);
    };
    if (hasQuestions) {
      test.sections.emplace_back();
      std::stringstream list(questionList);
      for (std::string part; std::getline(list, part, ',');) {
        part = trim(part);
        if (!part.empty()) addQuestion(part, 0);
      }
      if (ids.empty()) throw Usage{"--questions: expected question numbers, got '" + questionList + "'"};
    } else {
      const bank::PickRules rules = bank::parsePickRules(readWhole(*rulesFile), rulesFile->string());
      const auto picked = bank::pickByRules(rules, b.pickCandidates(rules.section, localTimeText("%Y-%m-%d")), *seed);
      for (const bank::PickedSection& section : picked) {
        test.sections.push_back({section.heading, {}});
        for (const std::string& id : section.ids) addQuestion(id, test.sections.size() - 1);
      }
    }
    test.bankIds = ids;
    // Refuses, before anything is written, a test the sheets or index files cannot describe.
    const std::vector<bank::VersionPlan> plans = bank::planVersions(test, letters, *seed);
    std::size_t choices = 2;
    for (const bank::Question& q : test.questions) choices = std::max(choices, q.options.size());
    if (test.questions.size() > 200) throw Refusal{"a sheet has room for at most 200 questions"};

    if (fs::exists(target, ec)) throw Refusal{"PRINTOUT/" + name + " exists and is kept; give another --name"};
    if (versions)
      for (const bank::VersionPlan& plan : plans)
        if (fs::exists(folder.iaindex() / (versionStem(name, plan.letter) + ".IAI"), ec))
          throw Refusal{"IAINDEX/" + versionStem(name, plan.letter) + ".IAI exists and is kept; give another --name"};

    fs::remove_all(working, ec);
    fs::create_directories(working, ec);
    if (ec) throw Refusal{working.string() + ": cannot be made: " + ec.message()};
    std::string keys, summary;
    for (const bank::VersionPlan& plan : plans) {
      const std::string stem = versionStem(name, plan.letter);
      AssembleVersionPrint job{test,
                               plan,
                               versions ? letters : "",
                               instructions.empty() ? defaultInstructions(plan.letter, versions) : instructions,
                               letterPaper,
                               idDigits,
                               static_cast<int>(choices),
                               test.title,
                               working / (stem + "-booklet.pdf"),
                               working / (stem + "-sheet.pdf")};
      if (!printer) throw Refusal{"the booklets and sheets need veltrane-paper, which is not installed"};
      if (const std::string problem = printer(job); !problem.empty()) throw Refusal{problem};
      if (versions) writeWhole(working / (stem + ".IAI"), bank::indexFileText(test, plan, plans.size()));
      keys += std::string(1, plan.letter) + ": " + bank::keyLine(plan).substr(10) + "\n";
    }
    writeWhole(working / (name + "-keys.txt"), keys);
    summary = "Title: " + test.title + "\nName: " + name + "\nVersions: " + letters + "\nSeed: " +
              std::to_string(*seed) + "\nBank: " + b.name() + "\nMade: " + localTimeText("%Y-%m-%d") + "\n\n" +
              "Read the class's sheets with\n  veltrane scan --name " + name + " --key PRINTOUT/" + name + "/" + name +
              "-keys.txt SCAN ...\n" +
              (versions ? "and process them with --reference " + versionStem(name, plans.front().letter) + ".IAI.\n" : "") +
              "\nThe questions in the test's order (bank number, first words):\n";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::string words = bank::plainText(test.questions[i].stemHtml);
      if (words.size() > 60) {
        words.resize(57);
        words += "...";
      }
      summary += std::to_string(i + 1) + "\t" + std::to_string(ids[i]) + "\t" + words + "\n";
    }
    writeWhole(working / (name + "-test.txt"), summary);

    // Process finds index files in IAINDEX.
    if (versions) {
      fs::create_directories(folder.iaindex(), ec);
      for (const bank::VersionPlan& plan : plans) {
        const std::string file = versionStem(name, plan.letter) + ".IAI";
        fs::copy_file(working / file, folder.iaindex() / file, ec);
        if (ec) throw Refusal{"IAINDEX/" + file + ": cannot be written: " + ec.message()};
        indexFiles.push_back(folder.iaindex() / file);
      }
    }
    b.saveTest(name, ids);
    fs::rename(working, target, ec);
    if (ec) throw Refusal{"PRINTOUT/" + name + ": cannot be written: " + ec.message()};
    done = true;
  } catch (const Usage& u) {
    return usage(u.what);
  } catch (const Refusal& r) {
    err << "veltrane: " << r.what << "; nothing was written\n";
  } catch (const BankError& e) {
    err << "veltrane: " << e.what() << "; nothing was written\n";
  }
  if (!done) {
    fs::remove_all(working, ec);
    for (const fs::path& f : indexFiles) fs::remove(f, ec);
    return 1;
  }
  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(target, ec)) written.push_back(entry.path());
  std::sort(written.begin(), written.end());
  for (const fs::path& f : written) out << f.string() << "\n";
  for (const fs::path& f : indexFiles) out << f.string() << "\n";
  return 0;
}

}  // namespace veltrane
