// `veltrane bank`, run as a separate process, on a SQLite file and on the
// PostgreSQL server of ./test (tests/bank_place.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "bank_place.h"
#include "command_runner.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::BankPlace;
using testing::CommandResult;

class BankCommand : public ::testing::TestWithParam<bank::Dialect> {
 protected:
  void SetUp() override {
    if (GetParam() == bank::Dialect::Postgres && !testing::postgresUrl())
      GTEST_SKIP() << "no PostgreSQL server: VELTRANE_TEST_POSTGRES_URL is not set (./test and "
                      "scripts/with_postgres.sh set it)";
    place_ = std::make_unique<BankPlace>(GetParam());
  }
  CommandResult bank(const std::string& args) const {
    return testing::runCommand(std::string(VELTRANE_BINARY) + " bank --bank '" + place_->where() + "' " + args,
                               place_->folder());
  }
  const testing::TempFolder& dir() const { return place_->folder(); }

  std::unique_ptr<BankPlace> place_;
};

// Three answer files of one name and key, each in its own year's folder.
TEST_P(BankCommand, ThreeYearsOfOneTestAndTheFirstAgain) {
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
    const CommandResult r =
        bank("record --date 202" + std::to_string(year) + "-06-01 --section 9C '" + (dir().path() / file).string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("recorded QUIZ given 202" + std::to_string(year) + "-06-01 to 9C: " +
                              std::to_string(classes[year].size()) + " students, 3 questions",
                          0),
              0u)
        << r.out;
  }
  const CommandResult again = bank("record '" + (dir().path() / "y0/QUIZ.ANS").string() + "'");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("QUIZ.ANS was recorded before ("), std::string::npos) << again.out;

  const CommandResult exported = bank("history QUIZ --export csv --out '" + dir().path().string() + "'");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string csv = dir().readText("history-QUIZ.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 3 * 3) << csv;
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "question,revision,administration,test,date,section,n,p,r_it,r_ir,keeps_failing");
  EXPECT_NE(csv.find("\n1,1,2,QUIZ,2021-06-01,9C,3,0.6667,"), std::string::npos) << csv;

  const CommandResult listed = bank("list --format csv");
  EXPECT_EQ(listed.status, 0) << listed.err;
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
  const CommandResult in =
      bank("import '" + data + "moodle.xml' '" + data + "gift.txt' '" + data + "aiken.txt' '" + data + "qti'");
  ASSERT_EQ(in.status, 0) << in.err;
  for (const char* line : {"moodle.xml: 3 questions imported", "gift.txt: 4 questions imported",
                           "aiken.txt: 2 questions imported", "qti: 3 questions imported"})
    EXPECT_NE(in.out.find(line), std::string::npos) << line << "\n" << in.out;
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
  ASSERT_EQ(imported.size(), 12u);

  dir().writeText("bad.xml", "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"multichoice\"><name><text>x</text>\n");
  const CommandResult bad = bank("import '" + (dir().path() / "bad.xml").string() + "'");
  EXPECT_EQ(bad.status, 1) << bad.err;
  EXPECT_NE(bad.err.find("bad.xml"), std::string::npos) << bad.err;
  EXPECT_EQ(rows().size(), 12u) << "a damaged file added questions";

  const std::string gift = (dir().path() / "all.gift").string();
  const CommandResult out = bank("export --format gift --out '" + gift + "'");
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.err.find("12 questions exported"), std::string::npos) << out.err;
  const CommandResult twice = bank("export --format gift --out '" + gift + "'");
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("exists already"), std::string::npos) << twice.err;

  const CommandResult back = bank("import '" + gift + "'");
  ASSERT_EQ(back.status, 0) << back.err;
  const std::vector<std::string> all = rows();
  ASSERT_EQ(all.size(), 24u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(all[12 + i], imported[i]) << "question " << i + 1 << " came back changed";
}

struct UsageCase {
  const char* name;
  const char* args;
  int status;
  const char* errorText;
};

TEST_P(BankCommand, BadCommandsSayWhy) {
  dir().writeLines("QUIZ.ANS", {"999000111 AB", "S01       AB"});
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
    const CommandResult r = bank(std::string("--folder '") + dir().path().string() + "' " + c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.errorText), std::string::npos) << c.name << ": " << r.err;
  }
}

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
  CommandResult r = testing::runCommand(veltrane + "list", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no bank " + (dir.path() / "bank.sqlite").string()), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("bank.sqlite"));
  r = testing::runCommand(veltrane + "record QUIZ.ANS", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("bank.sqlite"));
  r = testing::runCommand(veltrane + "history 2", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n2         1    "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace veltrane
