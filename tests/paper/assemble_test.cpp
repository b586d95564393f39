// A test printed in versions and read back, as a teacher runs it: questions
// imported into the bank, `veltrane assemble` in versions A-D, each
// version's printed sheet filled by a simulated class and scanned, process
// merging the versions through the index files, and the record putting
// each question's statistics on the question the bank knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "command_runner.h"
#include "sheet_fixture.h"
#include "temp_folder.h"

namespace veltrane::paper {
namespace {

#ifdef VELTRANE_PAPER_PDF

namespace fs = std::filesystem;
using veltrane::testing::runCommand;
using veltrane::testing::TempFolder;
using namespace veltrane::paper::testing;

const std::string kVeltrane = VELTRANE_BINARY;

// `command` run in the folder (its relative paths are the folder's).
veltrane::testing::CommandResult runIn(const TempFolder& dir, const std::string& command) {
  return runCommand("cd '" + dir.path().string() + "' && " + command, dir);
}
constexpr int kQuestions = 30;
constexpr int kPerVersion = 8;

// 30 questions A-D, the right answer at varying places, one "All of the
// above" that keeps its place.
std::string giftQuestions() {
  std::string text = "$CATEGORY: $course$/top/Unit 5\n\n";
  for (int q = 1; q <= kQuestions; ++q) {
    text += "::Q" + std::to_string(q) + "::What is " + std::to_string(q) + " + 1? {";
    for (int o = 0; o < 4; ++o) {
      const bool right = o == q % 4;
      text += std::string(right ? "=" : "~") + std::to_string(q + 1 + (right ? 0 : o + 10)) + " ";
    }
    text += "}\n\n";
  }
  return text;
}

// Version V's index file: printed position -> (source position, the source
// option shown at each printed letter), both 0-based.
struct Printed {
  int source = 0;
  std::vector<int> options;
};

std::vector<Printed> readIndex(const std::string& text) {
  std::vector<Printed> printed;
  std::istringstream in(text);
  bool items = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("POS SRC", 0) == 0) {
      items = true;
      continue;
    }
    if (!items) continue;
    if (line.empty()) break;
    std::istringstream fields(line);
    int pos = 0, src = 0;
    std::string codes;
    fields >> pos >> src >> codes;
    Printed p{src - 1, {}};
    for (const char c : codes) p.options.push_back(c - '1');
    printed.push_back(p);
  }
  return printed;
}

// The proportion right per question from the items table's "p" column.
std::vector<double> pColumn(const std::string& csv) {
  std::istringstream in(csv);
  std::string header;
  std::getline(in, header);
  std::vector<std::string> names;
  std::stringstream h(header);
  for (std::string cell; std::getline(h, cell, ',');) names.push_back(cell);
  const auto at = std::find(names.begin(), names.end(), "p") - names.begin();
  std::vector<double> p;
  for (std::string line; std::getline(in, line);) {
    std::stringstream row(line);
    std::string cell;
    for (std::ptrdiff_t i = 0; i <= at && std::getline(row, cell, ','); ++i) {
    }
    if (!cell.empty()) p.push_back(std::stod(cell));
  }
  return p;
}

TEST(AssembleCommand, VersionsPrintedScannedAndMergedBackOntoTheBanksQuestions) {
  TempFolder dir;
  const std::string folder = "'" + dir.path().string() + "'";
  dir.writeText("unit5.gift", giftQuestions());
  auto r = runIn(dir, kVeltrane + " bank --folder " + folder + " import unit5.gift");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string ids;
  for (int q = 1; q <= kQuestions; ++q) ids += (q > 1 ? "," : "") + std::to_string(q);
  r = runIn(dir, kVeltrane + " assemble --folder " + folder + " --title 'Unit 5' --questions " + ids +
                     " --versions A,B,C,D --seed 11");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"Unit_5_A-booklet.pdf", "Unit_5_D-sheet.pdf", "Unit_5_C.IAI", "Unit_5-keys.txt", "Unit_5-test.txt"})
    EXPECT_TRUE(dir.exists(std::string("PRINTOUT/Unit_5/") + f)) << f;
  EXPECT_TRUE(dir.exists("IAINDEX/Unit_5_B.IAI"));
  // A second run under the same name replaces nothing.
  const auto again = runIn(dir, kVeltrane + " assemble --folder " + folder + " --title 'Unit 5' --questions 1,2 --seed 1");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("PRINTOUT/Unit_5 exists and is kept"), std::string::npos) << again.err;

  // The booklet reads as text: the version on its pages, the questions numbered.
  const auto text = runIn(dir, "pdftotext -layout PRINTOUT/Unit_5/Unit_5_B-booklet.pdf -");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Version B - page 1 of"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("30."), std::string::npos);

  // Each student answers in the test's own order; the sheet shows the
  // printed letters of the student's version.
  SheetDesign design;
  design.questions = kQuestions;
  design.choices = 4;
  design.versions = "ABCD";
  design.form = 2;
  design.title = "Unit 5";
  const SheetLayout layout = buildLayout(design);
  std::mt19937 random(2026);
  std::vector<std::string> answers;  // test order, every student of every version
  std::string scans;
  for (const char v : std::string("ABCD")) {
    const std::string stem = std::string("Unit_5_") + v;
    const std::vector<Printed> index = readIndex(dir.readText("PRINTOUT/Unit_5/" + stem + ".IAI"));
    ASSERT_EQ(index.size(), static_cast<std::size_t>(kQuestions));
    // The printed sheet itself, its version bubble filled in print.
    r = runIn(dir, "pdftoppm -r 150 -gray -png PRINTOUT/Unit_5/" + stem + "-sheet.pdf blank" + v);
    ASSERT_EQ(r.status, 0) << r.err;
    const cv::Mat blank = cv::imread((dir.path() / (std::string("blank") + v + "-1.png")).string(), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(blank.empty());
    for (int s = 0; s < kPerVersion; ++s) {
      const double ability = std::uniform_real_distribution<double>(0.1, 0.95)(random);
      std::string reference(kQuestions, ' ');
      for (int q = 0; q < kQuestions; ++q) {
        const double roll = std::uniform_real_distribution<double>(0, 1)(random);
        const int right = (q + 1) % 4;
        if (roll < ability * (1.0 - 0.02 * q)) reference[static_cast<std::size_t>(q)] = static_cast<char>('A' + right);
        else if (roll < 0.97) reference[static_cast<std::size_t>(q)] = static_cast<char>('A' + (right + 1 + s % 3) % 4);
      }
      answers.push_back(reference);
      const std::string id = std::to_string(200100000 + (v - 'A') * 100 + s);
      std::vector<MarkSpec> marks;
      for (std::size_t d = 0; d < id.size(); ++d) marks.push_back({"id" + std::to_string(d + 1), std::string(1, id[d])});
      for (int pos = 0; pos < kQuestions; ++pos) {
        const Printed& p = index[static_cast<std::size_t>(pos)];
        const char choice = reference[static_cast<std::size_t>(p.source)];
        if (choice == ' ') continue;
        const auto shown = std::find(p.options.begin(), p.options.end(), choice - 'A') - p.options.begin();
        marks.push_back({"q" + std::to_string(pos + 1), std::string(1, static_cast<char>('A' + shown))});
      }
      cv::Mat page = blank.clone();
      drawMarks(page, layout.pages[0], 150, marks);
      const std::string name = std::string("scan") + v + std::to_string(s) + ".png";
      ASSERT_TRUE(cv::imwrite((dir.path() / name).string(), page));
      scans += " " + name;
    }
  }
  r = runIn(dir, kVeltrane + " scan --folder " + folder + " --name Unit_5 --key PRINTOUT/Unit_5/Unit_5-keys.txt" + scans);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char v : std::string("ABCD")) EXPECT_TRUE(dir.exists(std::string("ANSWERS/Unit_5_") + v + ".ANS")) << r.out << r.err;

  // Merged through the index files, p per question is the simulated class's
  // in the test's (the bank's) order.
  r = runIn(dir, kVeltrane + " process --folder " + folder +
                     " --reference Unit_5_A.IAI --export csv Unit_5_A.ANS Unit_5_B.ANS Unit_5_C.ANS Unit_5_D.ANS");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string items;
  for (const auto& e : fs::directory_iterator(dir.path() / "RESULTS"))
    if (e.path().filename().string().find("-items.csv") != std::string::npos) items = TempFolder::readFile(e.path());
  const std::vector<double> p = pColumn(items);
  ASSERT_EQ(p.size(), static_cast<std::size_t>(kQuestions)) << items;
  for (int q = 0; q < kQuestions; ++q) {
    const char right = static_cast<char>('A' + (q + 1) % 4);
    const auto correct = std::count_if(answers.begin(), answers.end(),
                                       [&](const std::string& a) { return a[static_cast<std::size_t>(q)] == right; });
    EXPECT_NEAR(p[static_cast<std::size_t>(q)], static_cast<double>(correct) / static_cast<double>(answers.size()), 0.0051)
        << "question " << q + 1;
  }

  // Recorded, each source question has one administration, its p as above.
  r = runIn(dir, kVeltrane + " bank --folder " + folder + " record --date 2026-12-01 Unit_5_A.ANS Unit_5_B.ANS Unit_5_C.ANS Unit_5_D.ANS");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const int q : {1, 17, 30}) {
    r = runIn(dir, kVeltrane + " bank --folder " + folder + " history " + std::to_string(q));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;  // a heading and one administration
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.2f", p[static_cast<std::size_t>(q - 1)]);
    EXPECT_NE(r.out.find(buffer), std::string::npos) << "question " << q << ": " << r.out;
  }
}

// What cannot be printed is refused before anything is written.
TEST(AssembleCommand, RefusalsWriteNothing) {
  TempFolder dir;
  const std::string folder = "'" + dir.path().string() + "'";
  dir.writeText("q.gift",
                "::Two::Which two? {~%50%a ~%50%b ~c}\n\n::Six::Pick one. {=1 ~2 ~3 ~4 ~5 ~6}\n\n::Ok::Fine? {=yes ~no}\n\n"
                "::Ok2::Also fine? {=yes ~no}\n");
  auto r = runIn(dir, kVeltrane + " bank --folder " + folder + " import q.gift");
  ASSERT_EQ(r.status, 0) << r.err;
  dir.writeText("rules.json", R"({"rules": [{"topic": "", "count": 9}]})");
  const struct {
    std::string args, message;
  } cases[] = {
      {"--questions 3,1", "question 1 (Which two?) accepts several answers"},
      {"--questions 2,3 --versions A,B", "question 2 (Pick one.) has 6 options"},
      {"--questions 3,9", "question 9 is not in"},
      {"--questions 3,4,3", "question 3 is named twice"},
      {"--rules rules.json", "asks for 9 questions"},
  };
  for (const auto& c : cases) {
    r = runIn(dir, kVeltrane + " assemble --folder " + folder + " --title T " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_FALSE(dir.exists("PRINTOUT/T")) << c.args;
    EXPECT_FALSE(dir.exists("IAINDEX/T_A.IAI")) << c.args;
  }
  // Six options print fine in a single version.
  r = runIn(dir, kVeltrane + " assemble --folder " + folder + " --title T --questions 2,3 --seed 3");
  EXPECT_EQ(r.status, 0) << r.err;
}

#endif

}  // namespace
}  // namespace veltrane::paper
