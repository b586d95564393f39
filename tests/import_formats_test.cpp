// Every supported export, in its own layout, imports to answer files that
// score exactly like the same class typed as our own answer files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/text.h"
#include "input/import_answer_file.h"
#include "run/process.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

const std::filesystem::path kData = std::filesystem::path(VELTRANE_TEST_DATA) / "import";

// The report of `answerFiles` in `root` (a program folder), both Optimize modes.
std::string reports(const std::filesystem::path& root, const std::vector<std::string>& answerFiles) {
  std::string text;
  for (const char* mode : {"Reliability", "Discrimination"}) {
    AppFolder folder(root);
    std::filesystem::create_directories(folder.results());
    AnalysisRun run;
    OptionSettings options = defaultOptionSettings();
    options.optimize = mode;
    ScriptedUi ui;
    Context ctx{run, options, folder, ui};
    ctx.clock.fixedDate = "12/13/2026";
    ctx.clock.fixedTime = "9:05:07 AM";
    bool unkept = false;
    const ProcessOutcome outcome = processCommand(ctx, ProcessRequest{answerFiles, ""}, unkept);
    EXPECT_TRUE(outcome.ran);
    text += testing::TempFolder::readFile(outcome.report);
  }
  return text;
}

// The key and student lines of an answer file, trailing blanks cut: what
// scoring reads, whatever the line ends and the weight line.
std::vector<std::string> classLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(testing::TempFolder::readFile(file));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!startsWith(line, "999000222")) lines.push_back(trimRight(line));
  }
  return lines;
}

struct FormatCase {
  const char* name;
  const char* source;  // under tests/data/import
  const char* key;     // "" for none
  import::ImportFormat format;
  std::vector<std::string> answerFiles;  // as imported, and as typed in <dir>/own
  std::vector<std::string> messages;
};

class ImportFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImportFormats, ScoreAsTheSameClassTypedAsAnswerFiles) {
  const auto& c = GetParam();
  const auto source = kData / c.source;
  ASSERT_EQ(import::detectFormat(testing::TempFolder::readFile(source)), c.format);

  testing::TempFolder dir;
  std::optional<std::filesystem::path> key;
  if (*c.key) key = kData / c.key;
  const import::ImportPlan plan = import::prepareImport(import::ImportRequest{source, std::nullopt, key});
  EXPECT_EQ(plan.answerFiles, c.answerFiles);
  EXPECT_EQ(plan.messages, c.messages);
  import::writePlan(dir.path() / "imported" / "ANSWERS", plan);

  for (const auto& name : c.answerFiles)
    std::filesystem::copy_file(source.parent_path() / "own" / name, dir.path() / "own" / "ANSWERS" / name,
                               (std::filesystem::create_directories(dir.path() / "own" / "ANSWERS"),
                                std::filesystem::copy_options::none));
  // Blanks and several marks both score as wrong under KR20, so the lines
  // themselves show that each went where it belongs.
  for (const auto& name : c.answerFiles)
    EXPECT_EQ(classLines(dir.path() / "imported" / "ANSWERS" / name), classLines(dir.path() / "own" / "ANSWERS" / name))
        << name;
  const std::string own = reports(dir.path() / "own", c.answerFiles);
  const std::string imported = reports(dir.path() / "imported", c.answerFiles);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(imported, own);
  // Nothing is left under a temporary name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "imported" / "ANSWERS"))
    EXPECT_FALSE(endsWith(entry.path().string(), ".tmp")) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ImportFormats,
    ::testing::Values(
        FormatCase{"ScanningAppWithTwoKeyVersions", "zipgrade/quiz.csv", "", import::ImportFormat::ZipGrade,
                   {"quiz_A.ANS", "quiz_B.ANS"},
                   {"quiz.csv: 2 answers have several marks and count as wrong (written as \"Z\")"}},
        FormatCase{"QuizResponsesWithTexts", "moodle/moodle.csv", "", import::ImportFormat::Moodle,
                   {"moodle.ANS"},
                   {"moodle.csv: 1 answer has several marks and counts as wrong (written as \"Z\")",
                    "moodle.csv: the answer text of each letter is in moodle.options.csv",
                    "moodle.csv:5: left out, its state is \"In progress\""}},
        FormatCase{"StudentAnalysisKeyFromPoints", "canvas/canvas.csv", "", import::ImportFormat::Canvas,
                   {"canvas.ANS"}, {"canvas.csv: the answer text of each letter is in canvas.options.csv"}},
        FormatCase{"OmrResultsWithNamedKey", "omrchecker/omr.csv", "omrchecker/omr_key.csv",
                   import::ImportFormat::OmrChecker, {"omr.ANS"},
                   {"omr.csv: 1 answer has several marks and counts as wrong (written as \"Z\")"}},
        FormatCase{"SemicolonScansWithLetterKey", "formscanner/scans.csv", "formscanner/scans_key.txt",
                   import::ImportFormat::FormScanner, {"scans.ANS"},
                   {"scans.csv: 1 answer has several marks and counts as wrong (written as \"Z\")"}},
        FormatCase{"TypedSheetWithKeyRowAndIdClash", "plain/plain.csv", "", import::ImportFormat::Plain,
                   {"plain.ANS"},
                   {"plain.csv:4: ID \"Alexander\" is taken by line 3; written as \"Alexand-2\"",
                    "plain.csv:6: ID \"Alexander\" is taken by line 3; written as \"Alexand-3\""}},
        FormatCase{"TabsWithoutHeaderKeyApart", "plain/typed.tsv", "plain/typed_key.txt", import::ImportFormat::Plain,
                   {"typed.ANS"},
                   {"typed.tsv: 1 answer has several marks and counts as wrong (written as \"Z\")"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportTexts, LettersFollowTheAlphabeticalOrderOfEachQuestionsTexts) {
  const auto plan = import::prepareImport(import::ImportRequest{kData / "moodle/moodle.csv", std::nullopt, std::nullopt});
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[1].name, "moodle.options.csv");
  EXPECT_EQ(plan.files[1].content,
            "question,letter,text\r\n1,A,\"Lyon, Rh\xC3\xB4ne\"\r\n1,B,Marseille\r\n1,C,Paris\r\n2,A,3\r\n2,B,4\r\n"
            "2,C,5\r\n3,A,Oxygen\r\n3,B,Oxygen; Nitrogen\r\n4,A,False\r\n4,B,True\r\n");
}

TEST(ImportTypedSheet, AHeaderMayNumberTheQuestions) {
  // Digits under an ID heading are question numbers, not marks of a student "Student".
  const auto c = import::readExport("Student,1,2\nKEY,A,B\nS1,2,B\n", "t.csv", std::nullopt, std::nullopt);
  ASSERT_EQ(c.versions.size(), 1u);
  ASSERT_EQ(c.versions[0].students.size(), 1u);
  EXPECT_EQ(c.versions[0].students[0].id, "S1");
  EXPECT_EQ(c.versions[0].students[0].marks, "BB");
  EXPECT_EQ(c.versions[0].key, "AB");
}

// Some tools write question columns in name order (q1;q10;q11;q2 ...): each
// answer belongs to the question its column names, never to its position.
TEST(ImportQuestionNumbers, AnswersGoToTheQuestionTheColumnNames) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> key;  // a key file's text
  };
  // Question n's key is the n-th letter of "ABCDEFGHIJA" and every student
  // answers with the key, so a misplaced column shows as a wrong mark.
  std::string scanHeader = "File name", scanRow = "a.png", letterKey;
  for (int n : {1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9}) {
    scanHeader += ";q" + std::to_string(n);
    scanRow += std::string(";") + "ABCDEFGHIJA"[n - 1];
  }
  const std::vector<Case> cases = {
      {"scanner columns in name order, letter key", scanHeader + "\r\n" + scanRow + "\r\n", std::string("ABCDEFGHIJA")},
      {"scanner columns in name order, named key", scanHeader + "\r\n" + scanRow + "\r\n",
       std::string("q11,A\nq2,B\nq1,A\n10,J\nq3,C\nq4,D\nq5,E\nq6,F\nq7,G\nq8,H\nq9,I\n")},
      {"omr fields out of order", "file_id,input_path,output_path,score,q3,Roll,q1,q2\na.jpg,a,a,0,C,7,A,B\n",
       std::string("ABC")},
      {"typed sheet numbered in its header", "ID,Question 3,Question 1,Question 2\nKEY,C,A,B\nS1,C,A,B\n",
       std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<import::SeparateKey> key;
    if (c.key) key = import::readSeparateKey(*c.key, "key.txt");
    const auto read = import::readExport(c.text, "x.csv", std::nullopt, key);
    ASSERT_EQ(read.versions.size(), 1u) << c.name;
    const auto& v = read.versions[0];
    ASSERT_EQ(v.students.size(), 1u) << c.name;
    EXPECT_EQ(v.students[0].marks, v.key) << c.name;
    EXPECT_EQ(v.key, std::string("ABCDEFGHIJA").substr(0, v.key.size())) << c.name;
  }
}

TEST(ImportIds, CutToNineColumnsWithoutSplittingACharacter) {
  EXPECT_EQ(import::cutId("  Alexander01 "), "Alexander");
  EXPECT_EQ(import::cutId("Zo\xC3\xAB Bront\xC3\xAB"), "Zo\xC3\xAB Bron");
  EXPECT_EQ(import::cutId("Anna Mar\xC3\xA9" "c"), "Anna Mar");  // the \xC3\xA9 would need a 10th byte
  EXPECT_EQ(import::cutId("Ann\tLee"), "Ann Lee");
  EXPECT_EQ(import::cutId("Ann Leeeee"), "Ann Leeee");
}

}  // namespace
}  // namespace veltrane
