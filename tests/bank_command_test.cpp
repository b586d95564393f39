// `veltrane bank`, run as a separate process, on a SQLite file and on the
// PostgreSQL server of ./test (tests/bank_place.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "bank/assembly.h"
#include "bank_place.h"
#include "command_runner.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::BankPlace;
using testing::CommandResult;

// Every test runs once per bank dialect, each with its own BankPlace.
class BankCommand : public ::testing::TestWithParam<bank::Dialect> {
 protected:
  void SetUp() override {
    // The PostgreSQL run is skipped, not failed, when no server URL is set.
    if (GetParam() == bank::Dialect::Postgres && !testing::postgresUrl())
      GTEST_SKIP() << "no PostgreSQL server: VELTRANE_TEST_POSTGRES_URL is not set (./test and "
                      "scripts/with_postgres.sh set it)";
    place_ = std::make_unique<BankPlace>(GetParam());
  }
  // Runs `veltrane bank` against this test's bank in the test folder; the bank location is quoted
  // for the shell.
  CommandResult bank(const std::string& args) const {
    return testing::runCommand(std::string(VELTRANE_BINARY) + " bank --bank '" + place_->where() + "' " + args,
                               place_->folder());
  }
  const testing::TempFolder& dir() const { return place_->folder(); }

  std::unique_ptr<BankPlace> place_;
};

// Three answer files of one name and key, each in its own year's folder.
TEST_P(BankCommand, ThreeYearsOfOneTestAndTheFirstAgain) {
  // Three classes take one three-question test with key ABC: 4, 3 and 5 students.
  const std::vector<std::string> classes[] = {
      {"S01       ABC", "S02       ABA", "S03       CCC", "S04       BBA"},
      {"S05       ABC", "S06       AAC", "S07       CBC"},
      {"S08       ABB", "S09       ABC", "S10       BAC", "S11       ABC", "S12       CCA"},
  };
  for (int year = 0; year < 3; ++year) {
    std::vector<std::string> lines = {"999000111 ABC"};
    lines.insert(lines.end(), classes[year].begin(), classes[year].end());
    const std::string file = "y" + std::to_string(year) + "/QUIZ.ANS";
    dir().writeLines(file, lines);
    // The dates 2020-06-01 to 2022-06-01 follow the loop's year.
    const CommandResult r =
        bank("record --date 202" + std::to_string(year) + "-06-01 --section 9C '" + (dir().path() / file).string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind(..., 0) == 0 checks that the output starts with this line.
    EXPECT_EQ(r.out.rfind("recorded QUIZ given 202" + std::to_string(year) + "-06-01 to 9C: " +
                              std::to_string(classes[year].size()) + " students, 3 questions",
                          0),
              0u)
        << r.out;
  }
  // The first year's file again, without a date or section, must be recognized and not recorded
  // twice.
  const CommandResult again = bank("record '" + (dir().path() / "y0/QUIZ.ANS").string() + "'");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("QUIZ.ANS was recorded before ("), std::string::npos) << again.out;

  const CommandResult exported = bank("history QUIZ --export csv --out '" + dir().path().string() + "'");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string csv = dir().readText("history-QUIZ.csv");
  // One header line plus 3 questions times 3 administrations gives 10 lines; the repeat added
  // none.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 3 * 3) << csv;
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "question,revision,administration,test,date,section,n,p,r_it,r_ir,keeps_failing");
  // In the 2021 class, question 1 (key A) is answered A, A, C: 2 of 3, p = 0.6667.
  EXPECT_NE(csv.find("\n1,1,2,QUIZ,2021-06-01,9C,3,0.6667,"), std::string::npos) << csv;

  const CommandResult listed = bank("list --format csv");
  EXPECT_EQ(listed.status, 0) << listed.err;
  // last_p comes from the 2022 class of five, where each question is answered right by 3: p =
  // 0.6000.
  EXPECT_EQ(listed.out,
            "id,revision,topic,question,times_given,last_p\n"
            "1,1,,(not typed) QUIZ #1,3,0.6000\n"
            "2,1,,(not typed) QUIZ #2,3,0.6000\n"
            "3,1,,(not typed) QUIZ #3,3,0.6000\n");
}

// Question files into the bank and out again: what is not multiple choice
// is named and left out, a damaged file adds nothing, and an export imports
// back as the same questions.
TEST_P(BankCommand, ImportsQuestionFilesAndExportsThemBack) {
  const std::string data = std::string(VELTRANE_TEST_DATA) + "/bank/";
  // Four sources in one call; each is reported with its own count.
  const CommandResult in =
      bank("import '" + data + "moodle.xml' '" + data + "gift.txt' '" + data + "aiken.txt' '" + data + "qti'");
  ASSERT_EQ(in.status, 0) << in.err;
  for (const char* line : {"moodle.xml: 3 questions imported", "gift.txt: 4 questions imported",
                           "aiken.txt: 2 questions imported", "qti: 3 questions imported"})
    EXPECT_NE(in.out.find(line), std::string::npos) << line << "\n" << in.out;
  // An essay question is named on stderr and left out.
  EXPECT_NE(in.err.find("moodle.xml: left out, not multiple choice: essay: Water cycle"), std::string::npos) << in.err;

  auto rows = [&] {
    std::vector<std::string> r;
    std::istringstream lines(bank("list --format csv").out);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) r.push_back(line.substr(line.find(',', line.find(',') + 1) + 1));  // after id,revision
    return r;
  };
  const std::vector<std::string> imported = rows();
  // 3 + 4 + 2 + 3 = 12 questions.
  ASSERT_EQ(imported.size(), 12u);

  // The XML is cut off inside a question.
  dir().writeText("bad.xml", "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"multichoice\"><name><text>x</text>\n");
  const CommandResult bad = bank("import '" + (dir().path() / "bad.xml").string() + "'");
  EXPECT_EQ(bad.status, 1) << bad.err;
  EXPECT_NE(bad.err.find("bad.xml"), std::string::npos) << bad.err;
  // A failed import adds nothing, not even the questions read before the damage.
  EXPECT_EQ(rows().size(), 12u) << "a damaged file added questions";

  const std::string gift = (dir().path() / "all.gift").string();
  const CommandResult out = bank("export --format gift --out '" + gift + "'");
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.err.find("12 questions exported"), std::string::npos) << out.err;
  const CommandResult twice = bank("export --format gift --out '" + gift + "'");
  // A second export refuses to overwrite the file it wrote.
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("exists already"), std::string::npos) << twice.err;

  const CommandResult back = bank("import '" + gift + "'");
  ASSERT_EQ(back.status, 0) << back.err;
  const std::vector<std::string> all = rows();
  // Re-importing adds 12 new questions next to the 12 already there.
  ASSERT_EQ(all.size(), 24u);
  // The new questions, in export order, must match the first import row for row.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(all[12 + i], imported[i]) << "question " << i + 1 << " came back changed";
}

// A test saved in the bank and given in three versions, each printed in its
// own order of questions and options, scanned into one answer file per
// version with the index file the assembly wrote.
class GivenInVersions {
 public:
  // Eight questions with 4 or 5 options, correct option (q * 3) % 4.
  static constexpr std::size_t kQuestions = 8;
  static constexpr int kStudentsPerVersion = 6;

  // Stores the questions and the test SQ3 in the bank, plans versions A to C with seed 11, and
  // writes each version's answer and index files into the place's folder.
  explicit GivenInVersions(const BankPlace& place) {
    test_.title = "Science Quiz 3";
    bank::TestSection all;
    for (std::size_t q = 0; q < kQuestions; ++q) {
      bank::Question question;
      question.stemHtml = "<p>Question " + std::to_string(q + 1) + "</p>";
      for (std::size_t o = 0; o < 4 + q % 2; ++o) {
        bank::QuestionOption option;
        option.html = "<p>option " + std::to_string(o + 1) + "</p>";
        option.correct = o == (q * 3) % 4;
        question.options.push_back(option);
      }
      test_.questions.push_back(question);
      all.questions.push_back(q);
    }
    test_.sections.push_back(all);
    bank::Bank b = place.open();
    // ids_ keep the bank's question IDs in the test's order, to compare with the recorded history.
    ids_ = b.addQuestions(test_.questions);
    b.saveTest("SQ3", ids_);
    plans_ = bank::planVersions(test_, "ABC", 11);

    // Question q is answered right by about (q + 2) in 10 students, so every
    // question has a p of its own; a wrong answer is another option or a blank.
    std::mt19937 random(3);
    std::vector<int> right(kQuestions, 0);
    int students = 0;
    for (const bank::VersionPlan& plan : plans_) {
      std::vector<std::string> lines{bank::keyLine(plan)};
      for (int s = 0; s < kStudentsPerVersion; ++s, ++students) {
        std::string printed;
        std::vector<int> choice(kQuestions);  // source option, -1 blank
        for (std::size_t q = 0; q < kQuestions; ++q) {
          const int options = static_cast<int>(test_.questions[q].options.size());
          const int key = static_cast<int>((q * 3) % 4);
          // Question q is right when a draw from 0 to 9 is below q + 2: for q = 7 that is 9 in 10.
          if (static_cast<int>(random() % 10) < static_cast<int>(q) + 2) {
            choice[q] = key;
            ++right[q];
          } else {
            const int other = static_cast<int>(random() % static_cast<unsigned>(options));
            // A wrong draw that lands on the key becomes a blank, so no wrong-branch answer is
            // counted right.
            choice[q] = other == key ? -1 : other;
          }
        }
        // Source choices become letters in this version's printed order, as a scanner would read
        // them.
        for (const bank::PrintedQuestion& pq : plan.questions) {
          char letter = ' ';
          for (std::size_t pos = 0; pos < pq.options.size(); ++pos)
            if (choice[pq.source] >= 0 && pq.options[pos] == static_cast<std::size_t>(choice[pq.source]))
              letter = static_cast<char>('A' + pos);
          printed += letter;
        }
        // students runs across all versions, so IDs never repeat between answer files.
        lines.push_back(std::to_string(100000000 + students) + " " + printed);
      }
      const std::string name = std::string("SQ3") + plan.letter;
      place.folder().writeLines("ANSWERS/" + name + ".ANS", lines);
      place.folder().writeText("IAINDEX/" + name + ".IAI", bank::indexFileText(test_, plan, plans_.size()));
    }
    // p is right answers over all 18 students, in source order.
    for (std::size_t q = 0; q < kQuestions; ++q) p_.push_back(static_cast<double>(right[q]) / students);
  }

  const std::vector<bank::QuestionId>& ids() const { return ids_; }
  // p of each question in the test's order, from the answers as given.
  const std::vector<double>& p() const { return p_; }
  // Rebuilds a version's index file text, used to restore it after a case damages it.
  std::string indexText(char version) const {
    return bank::indexFileText(test_, plans_.at(static_cast<std::size_t>(version - 'A')), plans_.size());
  }

 private:
  bank::AssembledTest test_;
  std::vector<bank::QuestionId> ids_;
  std::vector<bank::VersionPlan> plans_;
  std::vector<double> p_;
};

// The index files decide how the versions merge; a bad one must stop the record before anything is
// stored.
TEST_P(BankCommand, RecordsVersionsThroughTheirIndexFilesOnTheSavedTestsQuestions) {
  const GivenInVersions given(*place_);
  // --folder points the command at the folder holding ANSWERS and IAINDEX.
  const std::string record = "--folder '" + dir().path().string() + "' record --date 2026-12-01 SQ3A.ANS SQ3B.ANS SQ3C.ANS";

  // A version whose index file is missing or does not describe the test
  // records nothing.
  struct BadIndex {
    const char* name;
    void (*damage)(const testing::TempFolder&);
    const char* message;
  };
  const BadIndex cases[] = {
      {"missing", [](const testing::TempFolder& d) { std::filesystem::remove(d.path() / "IAINDEX" / "SQ3B.IAI"); },
       "no index file SQ3B.IAI for SQ3B.ANS"},
      {"other questions",
       [](const testing::TempFolder& d) {
         std::string text = d.readText("IAINDEX/SQ3B.IAI");
         // The first blank line ends the item block; the CR LF before it starts the last item
         // line.
         const std::size_t itemEnd = text.find("\r\n\r\n");
         const std::size_t lastItem = text.rfind("\r\n", itemEnd - 1);
         // Erasing from that CR LF to the blank line drops one item line, leaving 7 questions
         // against the reference's 8.
         d.writeText("IAINDEX/SQ3B.IAI", text.erase(lastItem, itemEnd - lastItem));  // one question fewer
       },
       "SQ3B.IAI lists 7 questions; the reference SQ3A.IAI lists 8"},
  };
  for (const BadIndex& c : cases) {
    c.damage(dir());
    const CommandResult r = bank(record);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("nothing was recorded"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_TRUE(place_->open().testHistory("SQ3").empty()) << c.name << ": recorded all the same";
    // Restores B's index file before the next case and the real record.
    dir().writeText("IAINDEX/SQ3B.IAI", given.indexText('B'));
  }

  // Version B as the reference would put the statistics in its printed order.
  const CommandResult bFirst = bank("--folder '" + dir().path().string() + "' record SQ3B.ANS SQ3A.ANS SQ3C.ANS");
  // Listed first, B would be the reference, and B does not print the test in its own order, so the
  // record stops.
  EXPECT_EQ(bFirst.status, 1) << bFirst.out;
  EXPECT_NE(bFirst.err.find("SQ3A.IAI prints the test in its own order and SQ3B.IAI does not"), std::string::npos)
      << bFirst.err;
  EXPECT_TRUE(place_->open().testHistory("SQ3").empty());

  const CommandResult r = bank(record);
  ASSERT_EQ(r.status, 0) << r.err;
  // 3 versions times 6 students give 18.
  EXPECT_EQ(r.out.rfind("recorded SQ3 given 2026-12-01: 18 students, 8 questions (3 versions merged", 0), 0u) << r.out;

  bank::Bank b = place_->open();
  const std::vector<bank::HistoryRow> rows = b.testHistory("SQ3");
  ASSERT_EQ(rows.size(), GivenInVersions::kQuestions);
  for (const bank::HistoryRow& row : rows) {
    // position is 1-based, so q indexes the test's own order.
    const auto q = static_cast<std::size_t>(row.position - 1);
    EXPECT_EQ(row.administration, rows.front().administration);
    EXPECT_EQ(row.question, given.ids().at(q)) << "position " << row.position;
    // A repeated key must keep revision 1.
    EXPECT_EQ(row.revision, 1) << "question " << q + 1 << " got a new key";
    EXPECT_EQ(row.n, 18);
    EXPECT_NEAR(row.p, given.p().at(q), 1e-9) << "question " << q + 1;
  }
  // Recording matched the saved questions and made none of its own.
  EXPECT_EQ(b.list({}).size(), GivenInVersions::kQuestions) << "the record made questions of its own";

  // The same class, its files named in another order, is recorded already.
  const CommandResult again =
      bank("--folder '" + dir().path().string() + "' record --reference SQ3A.IAI SQ3A.ANS SQ3C.ANS SQ3B.ANS");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("was recorded before"), std::string::npos) << again.out;
  // The history still holds only the first recording's rows.
  EXPECT_EQ(place_->open().testHistory("SQ3").size(), GivenInVersions::kQuestions);
}

struct UsageCase {
  const char* name;
  const char* args;
  int status;
  const char* errorText;
};

TEST_P(BankCommand, BadCommandsSayWhy) {
  dir().writeLines("QUIZ.ANS", {"999000111 AB", "S01       AB"});
  // Status 2 is a wrong command line; status 1 is a request the bank cannot answer.
  const UsageCase cases[] = {
      {"no command", "", 2, "bank needs a command: record, list, history, import, export or backup"},
      {"export format", "export --format csv", 2, "bank export needs --format gift or moodle-xml"},
      {"no question file", "import Nope.xml", 2, "no question file 'Nope.xml'"},
      {"unknown command", "erase", 2, "unknown bank command 'erase'"},
      {"bad date", "record --date 14.12.2026 QUIZ.ANS", 2, "--date needs a date as YYYY-MM-DD, got '14.12.2026'"},
      {"no answer file", "record Nope.ANS", 2, "no answer file 'Nope.ANS'"},
      {"list format", "list --format xml", 2, "--format is text or csv, not 'xml'"},
      {"no such test", "history NOPE", 1, "has no test or question 'NOPE'"},
      {"backup without file", "backup", 2, "bank backup needs one file to write"},
  };
  for (const UsageCase& c : cases) {
    // Every case runs against the same folder and bank.
    const CommandResult r = bank(std::string("--folder '") + dir().path().string() + "' " + c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.errorText), std::string::npos) << c.name << ": " << r.err;
  }
}

// The Postgres run is skipped by SetUp when no server is set.
INSTANTIATE_TEST_SUITE_P(Databases, BankCommand, ::testing::Values(bank::Dialect::Sqlite, bank::Dialect::Postgres),
                         [](const ::testing::TestParamInfo<bank::Dialect>& info) {
                           return info.param == bank::Dialect::Sqlite ? "Sqlite" : "Postgres";
                         });

// Without --bank the bank is bank.sqlite in the program folder; reading
// commands never make one.
TEST(BankCommandFolder, DefaultBankIsInTheProgramFolder) {
  testing::TempFolder dir;
  dir.writeLines("ANSWERS/QUIZ.ANS", {"999000111 AB", "S01       AB", "S02       BB"});
  const std::string veltrane = std::string(VELTRANE_BINARY) + " bank --folder '" + dir.path().string() + "' ";
  // A reading command fails with status 1 and names the default bank path.
  CommandResult r = testing::runCommand(veltrane + "list", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no bank " + (dir.path() / "bank.sqlite").string()), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("bank.sqlite"));
  // record creates bank.sqlite in the program folder, finding QUIZ.ANS under ANSWERS.
  r = testing::runCommand(veltrane + "record QUIZ.ANS", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("bank.sqlite"));
  r = testing::runCommand(veltrane + "history 2", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // The expected row begins with 2, then 1 in the next column.
  EXPECT_NE(r.out.find("\n2         1    "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace veltrane
