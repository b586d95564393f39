#include "input/intake.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/program_end.h"
#include "input/answer_files.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

// Merge fixture files under the test data folder given at build time as VELTRANE_TEST_DATA. Tests
// copy them into the temporary folder before changing them.
const std::filesystem::path kMergeData = std::filesystem::path(VELTRANE_TEST_DATA) / "intake" / "merge";

// n student lines "<prefix>0000001 <items>", numbered from `first`.
std::vector<std::string> students(const std::string& prefix, int n, const std::string& items, int first = 1) {
  // Zeros between prefix and number pad each ID to nine characters: prefix "A" and i = 30 give
  // A00000030, followed by a blank and the items.
  std::vector<std::string> lines;
  for (int i = first; i < first + n; ++i) {
    std::string id = std::to_string(i);
    id = prefix + std::string(9 - prefix.size() - id.size(), '0') + id;
    lines.push_back(id + " " + items);
  }
  return lines;
}

// a is taken by value, so the caller's vector is untouched and the joined copy is returned.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ctx refers to run, options, folder and ui, which are declared, and so constructed, before it.
// folder is the temporary folder itself, so answer files go to tmp/ANSWERS.
class IntakeTest : public ::testing::Test {
protected:
  testing::TempFolder tmp;
  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  AppFolder folder{tmp.path()};
  ScriptedUi ui;
  Context ctx{run, options, folder, ui};

  void answerFile(const std::string& name, const std::vector<std::string>& lines) {
    tmp.writeLines("ANSWERS/" + name, lines);
  }
  void choose(AnalysisKind kind, const std::vector<std::string>& names, const std::string& reference = "") {
    // answerFiles[0] is an empty entry so the chosen names sit at 1 to n, matching the 1-based
    // versionKeys checked later. resetForProcess runs last, after the kind, files and reference
    // name are set.
    run.analysisKind = kind;
    run.answerFiles.assign(1, "");
    for (const auto& n : names) run.answerFiles.push_back(n);
    run.answerFileCount = static_cast<int>(names.size());
    run.referenceName = reference;
    run.resetForProcess();
  }
  // The merge fixture: versions A (the reference) and B of one five-question
  // test, B with its questions and options shuffled.
  void copyMergeFixture() {
    // std::filesystem::copy_file fails by default when the target exists, so tests that replace
    // MRGB.ANS or an index file write it after this call.
    std::filesystem::create_directories(tmp.path() / "ANSWERS");
    std::filesystem::create_directories(tmp.path() / "IAINDEX");
    for (const char* n : {"MRGA.ANS", "MRGB.ANS"})
      std::filesystem::copy_file(kMergeData / n, tmp.path() / "ANSWERS" / n);
    for (const char* n : {"MRGA.IAI", "MRGB.IAI"})
      std::filesystem::copy_file(kMergeData / n, tmp.path() / "IAINDEX" / n);
  }
  void runIntake() {
    // Used by the parameterised limit test, whose cases choose the kind.
    switch (run.analysisKind) {
      case AnalysisKind::SingleVersion: intakeSingleVersion(ctx); break;
      case AnalysisKind::VersionsWithoutIndex: intakeVersionsWithoutIndex(ctx); break;
      case AnalysisKind::VersionsWithIndex: intakeVersionsWithIndex(ctx); break;
    }
  }
  // Reads a line by its 1-based index; tests expect "" where no line was filled.
  std::string line(int i) const { return lineOr(run.answerLines, i); }
};

// ---------------------------------------------------------------- lines

struct ClassifyCase {
  const char* line;
  LineKind kind;
};

// Only the first nine characters decide the kind. A key or weight code needs 999 in characters 1
// to 3 and its code in 7 to 9, whatever 4 to 6 hold, so 999001111 is still a key. An unlisted code
// such as 112, fewer than nine characters or a leading blank all make a student line, and a line
// of blanks is a separator.
TEST(ClassifyLine, TestsInOrder) {
  const ClassifyCase cases[] = {
      {"", LineKind::Separator},
      {"     ", LineKind::Separator},
      {"999000111 ABCD", LineKind::Key},
      {"999001111 ABCD", LineKind::Key},
      {"999000222 AAGA", LineKind::Weight},
      {"999123222", LineKind::Weight},  // any characters 4-6
      {"999000333 x", LineKind::Line333},
      {"999000444 ABCA", LineKind::Line444},
      {"999000555", LineKind::Line555},
      {"999000666", LineKind::Line666},
      {"999000112 ABCD", LineKind::Student},
      {"99900011", LineKind::Student},  // too short for a code
      {" 999000111 ABCD", LineKind::Student},
      {"123456789 ABCD", LineKind::Student},
      {"SMITH", LineKind::Student},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyLine(c.line), c.kind) << '"' << c.line << '"';
}

// versionKeys entries begin with this field: 3 students and their key line give "3   999000111
// ABCD   ".
TEST(CountField, LeftAlignedInFourCharacters) {
  EXPECT_EQ(countField(0), "0   ");
  EXPECT_EQ(countField(12), "12  ");
  EXPECT_EQ(countField(200), "200 ");
}

// ---------------------------------------------------------------- single version

TEST_F(IntakeTest, SingleVersionTakesTheFileLineForLine) {
  // LF line ends, a name in other case, the key between students, a key
  // line that a later one replaces, trailing blanks on the key.
  tmp.writeText("ANSWERS/quiz1.ans",
                "999000111 AAAA\n"
                "S00000001 ABCD\n"
                "999000222 AAGA\n"
                "999000111 ABCD   \n"
                "999000333 three\n"
                "S00000002 AB D\n"
                "999000444 ABCA\n"
                "999000555 five\n"
                "999000666 six\n"
                "S00000003 DCBA\n"
                "\n"
                "999000111 ZZZZ\n"
                "Z00000009 ZZZZ\n"
                "\n"
                "last note\n");
  choose(AnalysisKind::SingleVersion, {"QUIZ1.ANS"});
  intakeSingleVersion(ctx);

  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(run.keyLineIndex, 4);
  EXPECT_EQ(line(1), "S00000001 ABCD");
  EXPECT_EQ(line(2), "S00000002 AB D");
  EXPECT_EQ(line(3), "S00000003 DCBA");
  EXPECT_EQ(line(4), "999000111 ABCD   ");
  EXPECT_EQ(line(5), "999000222 AAGA");
  EXPECT_EQ(run.answerLines.size(), 6u);
  EXPECT_EQ(run.versionKeys.size(), 2u);
  EXPECT_EQ(run.versionKeys[1], "3   999000111 ABCD   ");
  // 14 although the stored key line is 17 characters long with its blanks.
  EXPECT_EQ(run.lastColumn, 14);
  EXPECT_EQ(run.line333, "999000333 three");
  EXPECT_EQ(run.levelLine, "999000444 ABCA");
  EXPECT_EQ(run.line555, "999000555 five");
  EXPECT_EQ(run.line666, "999000666 six");
  // Everything after the first blank line is notes, blank lines included.
  EXPECT_EQ(run.notes, "999000111 ZZZZ\r\nZ00000009 ZZZZ\r\n\r\nlast note\r\n");
}

TEST_F(IntakeTest, SingleVersionWithoutKeyOrWeightLine) {
  // The key line comes after the blank line, so it is a note and no key is found. The key slot at
  // N + 1 = 2 stays empty, and lastColumn stays 0 despite a 14-character student.
  answerFile("NOKEY.ANS", {"S00000001 ABCD", "", "999000111 ABCD"});
  choose(AnalysisKind::SingleVersion, {"NOKEY.ANS"});
  intakeSingleVersion(ctx);
  EXPECT_EQ(run.keyLineIndex, 2);
  EXPECT_EQ(line(2), "");  // key preparation stops the run on this
  EXPECT_EQ(line(3), "");
  // Count 1 with no key text after it.
  EXPECT_EQ(run.versionKeys[1], "1   ");
  EXPECT_EQ(run.lastColumn, 0);
}

TEST_F(IntakeTest, SingleVersionAcceptsTwoHundredStudents) {
  answerFile("FULL.ANS", join({"999000111 ABCD"}, students("S", 200, "ABCD")));
  choose(AnalysisKind::SingleVersion, {"FULL.ANS"});
  intakeSingleVersion(ctx);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(run.keyLineIndex, 201);
  EXPECT_EQ(line(200), "S00000200 ABCD");
  EXPECT_EQ(run.versionKeys[1], "200 999000111 ABCD");
}

TEST_F(IntakeTest, SingleVersionEndsTheProgramAtTwoHundredAndOne) {
  // One student more throws ProgramEnd after a single critical OK message.
  answerFile("OVER.ANS", join({"999000111 ABCD"}, students("S", 201, "ABCD")));
  choose(AnalysisKind::SingleVersion, {"OVER.ANS"});
  EXPECT_THROW(intakeSingleVersion(ctx), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Oversized Answer File");
  EXPECT_EQ(ui.messages[0].text, "Current limit is 200.  Please divide your answer file into two parts.");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
}

// ---------------------------------------------------------------- versions without index

TEST_F(IntakeTest, ConcatenatesThirtyAndTwentyFive) {
  // First file: key and weight line, then 30 students. Second file: 25 students, then its own key
  // and weight line.
  answerFile("V1.ANS", join({"999000111 ABCD", "999000222 AAAA"}, students("A", 30, "ABCD")));
  answerFile("V2.ANS", join(students("B", 25, "DCBA"), {"999000111 DCBA", "999000222 GGGG"}));
  choose(AnalysisKind::VersionsWithoutIndex, {"V1.ANS", "V2.ANS"});
  intakeVersionsWithoutIndex(ctx);

  // 30 + 25 = 55 students. The second file's first student lands on 31, where the first file's key
  // stood, and its key DCBA takes slot 56, while its GGGG weight line is dropped.
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(run.keyLineIndex, 56);  // N = 55
  EXPECT_EQ(line(1), "A00000001 ABCD");
  EXPECT_EQ(line(30), "A00000030 ABCD");
  EXPECT_EQ(line(31), "B00000001 DCBA");  // overwrote the first file's key line
  EXPECT_EQ(line(55), "B00000025 DCBA");
  EXPECT_EQ(line(56), "999000111 DCBA");
  EXPECT_EQ(line(57), "999000222 AAAA");  // the first file's weight line
  EXPECT_EQ(run.answerLines.size(), 58u);
  // Each file's entry counts only its own students and shows the key in force for it.
  EXPECT_EQ(run.versionKeys[1], "30  999000111 ABCD");
  EXPECT_EQ(run.versionKeys[2], "25  999000111 DCBA");
  EXPECT_EQ(run.lastColumn, 14);
}

TEST_F(IntakeTest, SecondFileWithoutKeyLineTakesTheFirstFilesKey) {
  // The second file has no key line, so the key already in force fills its entry: count 3 with the
  // first file's ABCD.
  answerFile("V1.ANS", join({"999000111 ABCD"}, students("A", 2, "ABCD")));
  answerFile("V2.ANS", students("B", 3, "ABCA"));
  choose(AnalysisKind::VersionsWithoutIndex, {"V1.ANS", "V2.ANS"});
  intakeVersionsWithoutIndex(ctx);
  EXPECT_EQ(run.keyLineIndex, 6);
  EXPECT_EQ(line(3), "B00000001 ABCA");
  EXPECT_EQ(line(6), "999000111 ABCD");
  EXPECT_EQ(line(7), "");  // no weight line
  EXPECT_EQ(run.versionKeys[2], "3   999000111 ABCD");
}

TEST_F(IntakeTest, WeightSpecialLinesAndNotesComeFromTheFirstFile) {
  answerFile("V1.ANS", join({"999000111 ABCD", "999000444 ABCA", "999000555 five"}, students("A", 2, "ABCD")));
  answerFile("V2.ANS", join({"999000111 DCBA", "999000222 GGGG", "999000333 three", "999000666 six"},
                            join(students("B", 2, "DCBA"), {"", "999000111 ZZZZ", "note of file 2"})));
  // A line of three blanks ends file 3's students just as an empty line does.
  answerFile("V3.ANS", join(students("C", 1, "ABCD"), {"   ", "note of file 3", "C99999999 AAAA"}));
  choose(AnalysisKind::VersionsWithoutIndex, {"V1.ANS", "V2.ANS", "V3.ANS"});
  intakeVersionsWithoutIndex(ctx);

  // Weight and special lines of later files are neither kept nor students.
  EXPECT_EQ(run.keyLineIndex, 6);
  EXPECT_EQ(line(3), "B00000001 DCBA");
  EXPECT_EQ(line(5), "C00000001 ABCD");
  EXPECT_EQ(line(6), "999000111 DCBA");  // file 3 has no key: file 2's stays
  EXPECT_EQ(line(7), "");                // file 1 has no weight line
  EXPECT_EQ(run.versionKeys[3], "1   999000111 DCBA");
  EXPECT_EQ(run.levelLine, "999000444 ABCA");
  EXPECT_EQ(run.line555, "999000555 five");
  EXPECT_EQ(run.line333, "");
  EXPECT_EQ(run.line666, "");
  // File 1 has no notes, so file 2's are taken; file 3 stops at its blank
  // line and its last line is never a student.
  EXPECT_EQ(run.notes, "999000111 ZZZZ\r\nnote of file 2\r\n");
}

// ---------------------------------------------------------------- student limits of several files

struct LimitCase {
  const char* name;
  AnalysisKind kind;
  // first and second are the student counts of the two files.
  int first;
  int second;
  // True where the sum, or one file alone, passes 200.
  bool stops;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// Combines the IntakeTest fixture with a LimitCase parameter.
class SeveralFilesLimit : public IntakeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SeveralFilesLimit, NoMoreThanTwoHundredStudentsReachTheRun) {
  const auto& c = GetParam();
  copyMergeFixture();  // index files for the merge variant
  // Both files carry key BEACD and both use a copy of MRGA.IAI as their index, with L1.IAI as the
  // reference. The merge variant therefore sees two identical versions, and the key stays BEACD.
  answerFile("L1.ANS", join({"999000111 BEACD"}, students("A", c.first, "BEACD")));
  answerFile("L2.ANS", join({"999000111 BEACD"}, students("B", c.second, "BEACD")));
  std::filesystem::copy_file(kMergeData / "MRGA.IAI", tmp.path() / "IAINDEX" / "L1.IAI");
  std::filesystem::copy_file(kMergeData / "MRGA.IAI", tmp.path() / "IAINDEX" / "L2.IAI");
  choose(c.kind, {"L1.ANS", "L2.ANS"}, "L1.IAI");

  if (!c.stops) {
    runIntake();
    EXPECT_TRUE(ui.messages.empty());
    // Accepted runs put the key right after all students: 100 + 100 gives 201.
    EXPECT_EQ(run.keyLineIndex, c.first + c.second + 1);
    EXPECT_EQ(line(run.keyLineIndex), "999000111 BEACD");
    return;
  }
  EXPECT_THROW(runIntake(), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Oversized Answer File");
  // Unlike the single-file text, no advice to divide the file follows.
  EXPECT_EQ(ui.messages[0].text, "Current limit is 200.");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralFilesLimit,
    ::testing::Values(LimitCase{"WithoutIndex100And100", AnalysisKind::VersionsWithoutIndex, 100, 100, false},
                      LimitCase{"WithoutIndex150And51", AnalysisKind::VersionsWithoutIndex, 150, 51, true},
                      LimitCase{"WithoutIndex201And1", AnalysisKind::VersionsWithoutIndex, 201, 1, true},
                      LimitCase{"WithoutIndex1And201", AnalysisKind::VersionsWithoutIndex, 1, 201, true},
                      // 200 students put the key line at 201: still accepted.
                      LimitCase{"WithIndex100And100", AnalysisKind::VersionsWithIndex, 100, 100, false},
                      LimitCase{"WithIndex150And51", AnalysisKind::VersionsWithIndex, 150, 51, true},
                      LimitCase{"WithIndex201And1", AnalysisKind::VersionsWithIndex, 201, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- opening answer files

TEST(AnswerOpenErrorText, PermissionAndOtherErrors) {
  // EACCES gets a fixed text. Any other error number gets "Error:", the number and the strerror
  // text, each after two blanks.
  EXPECT_EQ(answerOpenErrorText(EACCES),
            "Permission Denied: Close the word processor using this file so Veltrane can use it.  "
            "Then click OK to continue.  Click Cancel to exit Veltrane.");
  EXPECT_EQ(answerOpenErrorText(ENOENT), std::string("Error:  ") + std::to_string(ENOENT) + "  " +
                                             std::strerror(ENOENT));
}

TEST_F(IntakeTest, MissingAnswerFileCancelEndsTheProgram) {
  // GONE.ANS is never written, so the open fails with ENOENT and the OK/Cancel message appears.
  // With no answer queued in ui.answers, the call ends in ProgramEnd.
  choose(AnalysisKind::SingleVersion, {"GONE.ANS"});
  EXPECT_THROW(intakeSingleVersion(ctx), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  const auto& m = ui.messages[0];
  EXPECT_EQ(m.title, "Answer File not Avaiable");
  EXPECT_EQ(m.text, answerOpenErrorText(ENOENT));
  EXPECT_EQ(m.icon, Icon::Critical);
  EXPECT_EQ(m.buttons, Buttons::OkCancel);
  EXPECT_EQ(m.defaultAnswer, Answer::Cancel);  // a headless run never loops
}

// A user who puts the file in place and then clicks OK, twice.
class FixingUi : public ScriptedUi {
public:
  // Holds a reference to the test's TempFolder, which must outlive this object.
  explicit FixingUi(testing::TempFolder& tmp) : tmp_(tmp) {}
  using ScriptedUi::message;
  // Records each message through the base class and answers Ok. The second message writes LATE.ANS
  // first, so the retry after the first Ok fails again and the retry after the second succeeds.
  Answer message(const std::string& title, const std::string& text, Icon icon, Buttons buttons,
                 Answer defaultAnswer) override {
    ScriptedUi::message(title, text, icon, buttons, defaultAnswer);
    if (messages.size() == 2) tmp_.writeLines("ANSWERS/LATE.ANS", {"999000111 AB", "S00000001 AB"});
    return Answer::Ok;
  }

private:
  testing::TempFolder& tmp_;
};

TEST_F(IntakeTest, OkRetriesTheOpening) {
  FixingUi fixing(tmp);
  // A separate Context so intake talks to FixingUi instead of the fixture's ui.
  Context c{run, options, folder, fixing};
  choose(AnalysisKind::SingleVersion, {"LATE.ANS"});
  intakeSingleVersion(c);
  EXPECT_EQ(fixing.count("Answer File not Avaiable"), 2);
  EXPECT_EQ(run.keyLineIndex, 2);
  EXPECT_EQ(line(1), "S00000001 AB");
}

// ---------------------------------------------------------------- versions with index files

TEST_F(IntakeTest, MergeMapsShuffledVersionOntoTheReference) {
  copyMergeFixture();
  // The reference is named in lower case while the file is MRGA.IAI, and the merge still opens it.
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "mrga.iai");
  intakeVersionsWithIndex(ctx);

  EXPECT_TRUE(ui.messages.empty());
  // Four students from A plus four from B, so the key lands at 9.
  ASSERT_EQ(run.keyLineIndex, 9);
  // The same answers given on version B read exactly like those on A. The
  // fourth student left the last items off on both versions: they are
  // omitted, wherever they stand in the reference order.
  const std::vector<std::string> expected = {"BEACD", "A BB ", "DACAA", "A  B "};
  for (int i = 1; i <= 4; ++i) {
    const std::string items = expected[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(line(i), "A0000000" + std::to_string(i) + " " + items);
    EXPECT_EQ(line(i + 4), "B0000000" + std::to_string(i) + " " + items);
  }
  EXPECT_EQ(line(9), "999000111 BEACD");  // B's key in reference letters
  EXPECT_EQ(line(10), "999000222 AAAAA");  // A's weight line, not B's
  EXPECT_EQ(run.answerLines.size(), 11u);
  EXPECT_EQ(run.versionKeys[1], "4   999000111 BEACD");
  EXPECT_EQ(run.versionKeys[2], "4   999000111 BEACD");
  EXPECT_EQ(run.levelLine, "999000444 ABCAB");
  EXPECT_EQ(run.lastColumn, 15);
}

TEST_F(IntakeTest, MergeWithAnotherReferenceFolder) {
  copyMergeFixture();
  std::filesystem::rename(tmp.path() / "IAINDEX", tmp.path() / "elsewhere");
  // Index files are read from referenceFolder, given here with a trailing separator. The renamed
  // folder holds both MRGA.IAI and MRGB.IAI, and B's first student still maps to BEACD.
  run.referenceFolder = (tmp.path() / "elsewhere").string() + "/";
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  intakeVersionsWithIndex(ctx);
  EXPECT_EQ(line(5), "B00000001 BEACD");
}

TEST_F(IntakeTest, MergedVersionWithoutKeyLineTakesThePreviousMappedKey) {
  copyMergeFixture();
  // B's file is reduced to one student and no key line.
  answerFile("MRGB.ANS", {"B00000001 BDBAC"});
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  intakeVersionsWithIndex(ctx);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(run.keyLineIndex, 6);
  EXPECT_EQ(line(5), "B00000001 BEACD");
  // Already in reference order and letters: not reordered a second time.
  EXPECT_EQ(line(6), "999000111 BEACD");
  EXPECT_EQ(run.versionKeys[2], "1   999000111 BEACD");
}

TEST_F(IntakeTest, MarkOutsideTheOptions) {
  copyMergeFixture();
  // B's first question (the reference's fourth) shows four options. A digit
  // stands for its letter: "3" is C.
  answerFile("MRGB.ANS", {"999000111 BDBAC", "B00000001 E", "B00000002 3"});
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  intakeVersionsWithIndex(ctx);  // OK goes on

  // E lies outside the four options: one beep, then a message naming the student, the sheet number
  // counted over both files (4 on A plus 1) and the question's reference position 4.
  ASSERT_EQ(ui.messages.size(), 1u);
  const auto& m = ui.messages[0];
  EXPECT_EQ(m.title, "Marking Error");
  EXPECT_EQ(m.text,
            "Mark is outside the number of options (4) for the question.\r\n\r\n"
            "B00000001,  Answer sheet 5,  Item 4,  Marked E.\r\n\r\n"
            "Click Cancel and Double-Click to correct answer file before processing.");
  EXPECT_EQ(m.icon, Icon::None);
  EXPECT_EQ(m.buttons, Buttons::OkCancel);
  ASSERT_GE(ui.events.size(), 2u);
  EXPECT_EQ(ui.events[0], "beep");
  EXPECT_EQ(ui.events[1], "message Marking Error");
  // Both marks move to reference column 4. E stays as it is, and the digit 3, read as C on B,
  // becomes B in reference letters.
  EXPECT_EQ(line(5), "B00000001    E ");  // the mark stays unchanged
  EXPECT_EQ(line(6), "B00000002    B ");
}

TEST_F(IntakeTest, MarkingErrorCancelEndsTheProgram) {
  copyMergeFixture();
  // The second student's fifth mark, F, falls outside three options, and the Cancel queued next
  // ends the run.
  answerFile("MRGB.ANS", {"999000111 BDBAC", "B00000001 BDBAC", "B00000002 AAAAF"});
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  ui.answers.push_back(Answer::Cancel);
  EXPECT_THROW(intakeVersionsWithIndex(ctx), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  // B's fifth question is the reference's third, with three options.
  EXPECT_NE(ui.messages[0].text.find("(3)"), std::string::npos);
  // Sheet 6: the four students of A plus the second of B.
  EXPECT_NE(ui.messages[0].text.find("B00000002,  Answer sheet 6,  Item 3,  Marked F."), std::string::npos);
}

TEST_F(IntakeTest, FirstKeyMustMatchTheReferenceKey) {
  copyMergeFixture();
  // A's own key BEACA differs from the reference index key BEACD in its last letter.
  answerFile("MRGA.ANS", {"999000111 BEACA", "A00000001 BEACD"});
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  EXPECT_THROW(intakeVersionsWithIndex(ctx), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Keys Do Not Match");
  EXPECT_EQ(ui.messages[0].text,
            "Answer Key: \r\nBEACA\r\nBEACD\r\nIAI Key:    \r\n\r\n"
            "Please correct.  Answer, IAI and Test keys must match.");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
}

TEST_F(IntakeTest, ReferenceWithoutKeyBlockNeverMatches) {
  copyMergeFixture();
  // Cutting the file after its empty line leaves no key block, so the empty index key never equals
  // the answer key.
  std::vector<std::string> lines;
  readTextLines(tmp.path() / "IAINDEX" / "MRGA.IAI", lines);
  lines.resize(15);  // header, items and the empty line
  tmp.writeLines("IAINDEX/MRGA.IAI", lines);
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  EXPECT_THROW(intakeVersionsWithIndex(ctx), ProgramEnd);
  EXPECT_EQ(ui.titles(), std::vector<std::string>{"Keys Do Not Match"});
}

// Each case sets only one of removeFile and shortenFile. expectedText may hold "<folder>", which
// is replaced by the IAINDEX path at run time.
struct IndexFaultCase {
  const char* name;
  const char* removeFile;        // index file to delete, or ""
  const char* shortenFile;       // index file whose last item line goes, or ""
  const char* expectedText;
};

void PrintTo(const IndexFaultCase& c, std::ostream* os) { *os << c.name; }

class IndexFault : public IntakeTest, public ::testing::WithParamInterface<IndexFaultCase> {};

TEST_P(IndexFault, StopsBeforeTheReportNamingTheFile) {
  const auto& c = GetParam();
  copyMergeFixture();
  if (*c.removeFile) std::filesystem::remove(tmp.path() / "IAINDEX" / c.removeFile);
  if (*c.shortenFile) {
    std::vector<std::string> lines;
    readTextLines(tmp.path() / "IAINDEX" / c.shortenFile, lines);
    lines.erase(lines.begin() + 13);  // item line 5
    tmp.writeLines(std::string("IAINDEX/") + c.shortenFile, lines);
  }
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  EXPECT_THROW(intakeVersionsWithIndex(ctx), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Index File Error");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  std::string text = c.expectedText;
  const auto at = text.find("<folder>");
  // 8 is the length of "<folder>".
  if (at != std::string::npos) text.replace(at, 8, (tmp.path() / "IAINDEX").string());
  EXPECT_EQ(ui.messages[0].text, text);
  // No report file was begun in RESULTS.
  EXPECT_FALSE(tmp.exists("RESULTS/RDXTemp.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexFault,
    ::testing::Values(
        IndexFaultCase{"ReferenceMissing", "MRGA.IAI", "",
                       "The reference item analysis index (.IAI) file MRGA.IAI cannot be opened in <folder>.  "
                       "The analysis stops."},
        IndexFaultCase{"OwnIndexMissing", "MRGB.IAI", "",
                       "The item analysis index (.IAI) file MRGB.IAI of the answer file MRGB.ANS cannot be opened "
                       "in <folder>.  The analysis stops."},
        IndexFaultCase{"FewerQuestions", "", "MRGB.IAI",
                       "The item analysis index (.IAI) file MRGB.IAI lists 4 questions; the reference MRGA.IAI "
                       "lists 5.  The versions must hold the same questions."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntakeTest, IndexOfOtherQuestionsStops) {
  copyMergeFixture();
  std::vector<std::string> lines;
  readTextLines(tmp.path() / "IAINDEX" / "MRGB.IAI", lines);
  // Item 5 still exists but names another source question, so no reference question pairs with it.
  lines[13] = "  5 016  231";  // source question 16 instead of 13
  tmp.writeLines("IAINDEX/MRGB.IAI", lines);
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  EXPECT_THROW(intakeVersionsWithIndex(ctx), ProgramEnd);
  EXPECT_EQ(ui.titles(), std::vector<std::string>{"Index File Error"});
}

TEST_F(IntakeTest, IndexWithTwoHundredQuestionsStops) {
  copyMergeFixture();
  std::vector<std::string> lines;
  for (int i = 1; i <= 9; ++i) lines.push_back("header");
  // 200 item lines after nine headers and no key block. The count alone ends the run with "Over
  // 200 Tests" instead of a key mismatch.
  for (int i = 1; i <= 200; ++i) lines.push_back("  1 001  1234");
  tmp.writeLines("IAINDEX/MRGA.IAI", lines);
  choose(AnalysisKind::VersionsWithIndex, {"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI");
  EXPECT_THROW(intakeVersionsWithIndex(ctx), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Over 200 Tests");
  EXPECT_EQ(ui.messages[0].text, "Current limit is 200 tests.  Please divide your answer file into to parts.");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
}

}  // namespace
}  // namespace veltrane
