// Load Ans importing an export: damaged files of every kind are refused with
// a message naming file, line and column, and nothing is written; answer
// files in the way are replaced only when the teacher says so.
#include "app/import_answers.h"

#include <gtest/gtest.h>

#include "scripted_ui.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

// One refused export. name becomes the test name through the lambda that ends the instantiation,
// and file with its content is written under in/. keyFile with keyContent is the optional key
// file, and message is the exact text the refusal must show.
struct DamagedCase {
  const char* name;
  const char* file;
  std::string content;
  const char* keyFile;  // "" for none
  std::string keyContent;
  std::string message;
};

// Runs the single test below once for each DamagedCase in the instantiation.
class DamagedExport : public ::testing::TestWithParam<DamagedCase> {};

// Writes the damaged export, and the key file if any, into a fresh temporary folder, then imports
// it into an AppFolder rooted at work/. It checks that the returned list of written files is empty
// and that exactly one critical "Import Not Possible" message appears. The message text must name
// the file, line and column exactly as the case expects, and work/ must never have been created.
TEST_P(DamagedExport, IsRefusedWithWhereAndWhatAndWritesNothing) {
  const auto& c = GetParam();
  testing::TempFolder dir;
  dir.writeText("in/" + std::string(c.file), c.content);
  std::optional<std::filesystem::path> key;
  // An empty keyFile has a NUL first character, so this test is false and key stays std::nullopt.
  // The import then runs with no key at all, which is the situation the OmrWithoutKey and
  // PlainWithoutKey messages describe.
  if (*c.keyFile) {
    dir.writeText("in/" + std::string(c.keyFile), c.keyContent);
    key = dir.path() / "in" / c.keyFile;
  }
  // work/ does not exist before the import, so the last check proves the refusal created no
  // folder, not merely no answer file.
  AppFolder folder(dir.path() / "work");
  ScriptedUi ui;
  EXPECT_TRUE(importForLoadAns(folder, ui, dir.path() / "in" / c.file, key).empty());
  // ASSERT rather than EXPECT, because the checks below index messages[0], which must exist.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Import Not Possible");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  EXPECT_EQ(ui.messages[0].text, c.message);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "work"));
}

const std::string kZipHeader =
    "QuizName,QuizClass,FirstName,LastName,StudentID,CustomID,Earned Points,Possible Points,PercentCorrect,"
    "QuizCreated,DataExported,Key Version,Stu1,PriKey1,Points1,Mark1\n";
const std::string kMoodleHeader = "Surname,First name,State,Response 1,Right answer 1,Response 2,Right answer 2\n";
// The question column "1: Q" is followed by its points column "1.0". In both Canvas cases the only
// student has 0.0 or "one" as points, so either no answer earned full points and the key stays
// unknown, or the points cell is not a number.
const std::string kCanvasHeader = "name,id,sis_id,section,submitted,attempt,1: Q,1.0,n correct,n incorrect,score\n";
const std::string kOmrHeader = "file_id,input_path,output_path,score,Roll,q1,q2,q3\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedExport,
    ::testing::Values(
        DamagedCase{"MoodleEmptyResponse", "moodle.csv",
                    kMoodleHeader + "Ash,Al,Finished,x,x,y,y\nBay,Bo,Finished,x,x,,y\n", "", "",
                    "moodle.csv:3: column \"Response 2\": expected an answer text or \"-\", found an empty field"},
        DamagedCase{"MoodleRightAnswerChanges", "moodle.csv",
                    kMoodleHeader + "Ash,Al,Finished,x,x,y,y\nBay,Bo,Finished,x,z,y,y\n", "", "",
                    "moodle.csv:3: column \"Right answer 1\": expected \"x\" as on line 2, found \"z\""},
        DamagedCase{"MoodleWithoutRightAnswerColumn", "moodle.csv",
                    "Surname,First name,Response 1,Right answer 1,Response 2\nAsh,Al,x,x,y\n", "", "",
                    "moodle.csv:1: expected a column \"Right answer 2\" in the header, found none"},
        DamagedCase{"MoodleNoFinishedAttempt", "moodle.csv", kMoodleHeader + "Ash,Al,In progress,x,x,y,y\n", "", "",
                    "moodle.csv: expected at least one finished attempt, found none"},
        DamagedCase{"ZipGradeKeyDisagrees", "zip.csv",
                    kZipHeader + "Q,C,Al,Ash,1,,1,1,100,d,d,A,B,B,1,C\nQ,C,Bo,Bay,2,,0,1,0,d,d,A,B,C,0,X\n", "", "",
                    "zip.csv:3: column \"PriKey1\": expected \"B\" as on line 2 (the key of version A), found \"C\""},
        DamagedCase{"ZipGradeShortRow", "zip.csv", kZipHeader + "Q,C,Al,Ash,1,,1,1,100,d,d,A,B,B,1\n", "", "",
                    "zip.csv:2: expected 16 fields as in the header on line 1, found 15"},
        DamagedCase{"ZipGradeMarkOutOfRange", "zip.csv", kZipHeader + "Q,C,Al,Ash,1,,1,1,100,d,d,A,K,B,1,C\n", "",
                    "", "zip.csv:2: column \"Stu1\": expected letters A to J or an empty field, found \"K\""},
        DamagedCase{"ZipGradeWithKeyFile", "zip.csv", kZipHeader + "Q,C,Al,Ash,1,,1,1,100,d,d,A,B,B,1,C\n",
                    "key.txt", "B\n", "key.txt: zipgrade exports carry their own key; expected no key file, found one"},
        DamagedCase{"CanvasNobodyHadFullPoints", "canvas.csv", kCanvasHeader + "Al,1,,P1,d,1,x,0.0,0,1,0\n", "", "",
                    "canvas.csv: column \"1: Q\": expected an answer that earned full points, found none, so its key "
                    "is unknown"},
        DamagedCase{"CanvasPointsNotANumber", "canvas.csv", kCanvasHeader + "Al,1,,P1,d,1,x,one,0,1,0\n", "", "",
                    "canvas.csv:2: column \"1.0\": expected the points of \"1: Q\", found \"one\""},
        DamagedCase{"OmrWithoutKey", "omr.csv", kOmrHeader + "a.jpg,a,a,0,1,A,B,C\n", "", "",
                    "omr.csv: omrchecker exports hold no key; expected one given with --key, found none"},
        DamagedCase{"OmrKeyTooShort", "omr.csv", kOmrHeader + "a.jpg,a,a,0,1,A,B,C\n", "key.txt", "AB\n",
                    "key.txt: expected 3 key letters, one per question column of omr.csv, found 2"},
        DamagedCase{"OmrKeyNamesNoColumn", "omr.csv", kOmrHeader + "a.jpg,a,a,0,1,A,B,C\n", "key.csv",
                    "q1,A\nq9,B\n", "key.csv:2: expected a question column of omr.csv, found \"q9\""},
        DamagedCase{"KeyFileLineWithThreeFields", "omr.csv", kOmrHeader + "a.jpg,a,a,0,1,A,B,C\n", "key.csv",
                    "q1,A\nq2,B,C\n", "key.csv:2: expected \"question,answer\" (2 fields), found 3 field(s)"},
        DamagedCase{"FormScannerMarkOutOfRange", "scans.csv", "File name;Q1;Q2\r\na.png;B|X;A\r\n", "key.txt", "AB",
                    "scans.csv:2: column \"Q1\": expected letters A to J or an empty field, found \"B|X\""},
        DamagedCase{"PlainWithoutKey", "plain.csv", "ID,Q1\nS1,A\n", "", "",
                    "plain.csv: expected a row whose ID is KEY or a key given with --key, found neither"},
        DamagedCase{"PlainSecondKeyRow", "plain.csv", "ID,Q1\nKEY,A\nS1,A\nKEY,B\n", "", "",
                    "plain.csv:4: expected one KEY row, found a second (the first is on line 2)"},
        DamagedCase{"PlainKeyRowWithBlank", "plain.csv", "ID,Q1,Q2\nKEY,A,\nS1,A,B\n", "", "",
                    "plain.csv:2: column \"Q2\": expected one key letter A to J or digit 1 to 9, found an empty field"},
        DamagedCase{"PlainRowTooLong", "plain.csv", "ID,Q1\nKEY,A\nS1,A,B\n", "", "",
                    "plain.csv:3: expected at most 2 fields as in the first line, found 3"},
        DamagedCase{"PlainRowMissingACellInTheMiddle", "plain.csv", "ID,Q1,Q2,Q3\nKEY,A,B,C\nS1,A,C\n", "", "",
                    "plain.csv:3: expected 4 fields as in the first line, found 3"},
        DamagedCase{"TypedRowWithoutHeaderMissingItsLastCell", "typed.tsv", "S1\tA\tB\tC\nS2\tA\tB\n",
                    "key.txt", "ABC", "typed.tsv:2: expected 4 fields as in the first line, found 3"},
        DamagedCase{"FormScannerQuestionNumberMissing", "scans.csv", "File name;q1;q2;q4\r\na.png;A;B;C\r\n",
                    "key.txt", "ABC",
                    "scans.csv:1: column \"q4\": expected question 3 next, found question 4 (a question is missing)"},
        DamagedCase{"OmrQuestionNumberTwice", "omr.csv",
                    "file_id,input_path,output_path,score,Roll,q1,q2,Q2\na.jpg,a,a,0,1,A,B,C\n", "key.txt", "ABC",
                    "omr.csv:1: column \"Q2\": expected each question number once, found 2 again"},
        DamagedCase{"PlainQuestionNumberTwice", "plain.csv", "ID,1,2,2\nKEY,A,B,C\nS1,A,B,C\n", "", "",
                    "plain.csv:1: column \"2\": expected each question number once, found 2 again"},
        DamagedCase{"ZipGradeQuestionNumberMissing", "zip.csv",
                    "StudentID,FirstName,LastName,Stu1,PriKey1,Stu3,PriKey3\n1,Al,Ash,A,A,B,B\n", "", "",
                    "zip.csv:1: column \"Stu3\": expected question 2 next, found question 3 (a question is missing)"},
        DamagedCase{"MoodleQuestionNumberMissing", "moodle.csv",
                    "Surname,First name,Response 2,Right answer 2\nAsh,Al,x,x\n", "", "",
                    "moodle.csv:1: column \"Response 2\": expected question 1 next, found question 2 (a question is "
                    "missing)"},
        DamagedCase{"StudentIdReadsAsKeyLine", "plain.csv", "ID,Q1\nKEY,A\n999000111,A\n", "", "",
                    "plain.csv:3: expected a student ID, found \"999000111\", which reads as a key or control line"},
        DamagedCase{"StudentWithoutIdOrName", "plain.csv", "ID,Q1\nKEY,A\n,B\n", "", "",
                    "plain.csv:3: expected a student ID or a name, found neither"},
        DamagedCase{"QuoteNeverClosed", "plain.csv", "ID,Q1\nKEY,A\n\"S1,A\nS2,B\n", "", "",
                    "plain.csv:3: expected a closing quote for the field opened here"},
        DamagedCase{"TextAfterClosingQuote", "plain.csv", "ID,Q1\nKEY,A\n\"S1\"x,A\n", "", "",
                    "plain.csv:3: expected a delimiter or the line end after a closing quote, found 'x'"},
        DamagedCase{"BinaryData", "plain.csv", std::string("ID,Q1\nKEY,A\nS1,\0A\n", 18), "", "",
                    "plain.csv:3: expected text, found binary data (a NUL byte)"},
        DamagedCase{"Utf16", "plain.csv", std::string("\xFF\xFEI\0D\0", 6), "", "",
                    "plain.csv: expected a UTF-8 or ASCII text file, found UTF-16 (save it as CSV UTF-8)"},
        DamagedCase{"EmptyFile", "plain.csv", "\r\n\r\n", "", "",
                    "plain.csv: expected a header line or a first student, found an empty file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixture for the replace question: a plain export of two students with a KEY row, and an answer
// file QUIZ.ans already in work/ANSWERS whose name differs from the import's quiz.ANS only in
// case.
class LoadAnsImport : public ::testing::Test {
protected:
  void SetUp() override {
    // Key A B; student S1 answered A B and S2 answered B B.
    dir.writeText("in/quiz.csv", "ID,Q1,Q2\nKEY,A,B\nS1,A,B\nS2,B,B\n");
    // CRLF line ends; the tests compare this text byte for byte to see whether the file was left
    // alone.
    dir.writeText("work/ANSWERS/QUIZ.ans", "999000111 AB\r\nOLD       AB\r\n");
  }
  // dir is declared before folder, so it is built first and the path folder takes from dir.path()
  // is valid.
  testing::TempFolder dir;
  AppFolder folder{dir.path() / "work"};
  ScriptedUi ui;
};

// Answering No keeps the old file unchanged, writes nothing else, returns no file names and shows
// no second message.
TEST_F(LoadAnsImport, NoKeepsTheAnswerFileInTheWay) {
  ui.answers.push_back(Answer::No);
  EXPECT_TRUE(importForLoadAns(folder, ui, dir.path() / "in/quiz.csv").empty());
  // ASSERT: the question must be the only message, so messages[0] below is that question.
  ASSERT_EQ(ui.titles(), std::vector<std::string>{"Replace Answer File?"});
  EXPECT_EQ(ui.messages[0].text, "ANSWERS already holds QUIZ.ans.  Replace with the import of quiz.csv?");
  EXPECT_EQ(ui.messages[0].defaultAnswer, Answer::No);
  EXPECT_EQ(dir.readText("work/ANSWERS/QUIZ.ans"), "999000111 AB\r\nOLD       AB\r\n");
  EXPECT_FALSE(dir.exists("work/ANSWERS/quiz.ANS"));
}

// Answering Yes removes QUIZ.ans, writes quiz.ANS and reports it in a second message titled
// "Answers Imported".
TEST_F(LoadAnsImport, YesReplacesItAndSaysWhatWasWritten) {
  ui.answers.push_back(Answer::Yes);
  EXPECT_EQ(importForLoadAns(folder, ui, dir.path() / "in/quiz.csv"), std::vector<std::string>{"quiz.ANS"});
  EXPECT_EQ(ui.titles(), (std::vector<std::string>{"Replace Answer File?", "Answers Imported"}));
  EXPECT_EQ(ui.messages[1].text, "Written to ANSWERS: quiz.ANS.");
  EXPECT_FALSE(dir.exists("work/ANSWERS/QUIZ.ans"));
  EXPECT_EQ(dir.readText("work/ANSWERS/quiz.ANS"),
            "999000111 AB\r\n999000222 AA\r\nS1        AB\r\nS2        BB\r\n");
}

}  // namespace
}  // namespace veltrane
