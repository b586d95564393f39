// Damaged and unexpected input files: every one is answered with one of the
// program's messages or with a sound report, in both Optimize modes, and the
// program folder keeps every file it had, byte for byte. Only a run that
// ends with a report adds files (the report and the topic work files); a run
// that stops adds none.
// The same folders run through the real `veltrane process` must exit 0
// (report) or 1 (stopped), never crash.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options_file.h"
#include "core/program_end.h"
#include "core/text.h"
#include "run/process.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Fixture files for damaged answer and options files; copyFixture reads them from here.
const fs::path kBadInput = fs::path(VELTRANE_TEST_DATA) / "bad_input";
// The demo folder sits two levels above the test data folder; the index cases copy its 206A and
// 206B answer and index files.
const fs::path kDemo = fs::path(VELTRANE_TEST_DATA).parent_path().parent_path() / "demo";

// Binary mode keeps CR LF pairs and raw bytes intact, so the snapshots compare files byte for
// byte; a file that cannot be opened reads as an empty string.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits a demo file on CR LF only; text after the last CR LF is dropped, so "a\r\nb" gives just
// {"a"}.
std::vector<std::string> demoLines(const std::string& name) {
  std::vector<std::string> lines;
  std::string text = readAll(kDemo / name);
  std::size_t start = 0;
  // Each pass moves start past the two-byte separator.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Takes the lines by value and shrinks the copy; an n larger than the line count keeps every line.
std::vector<std::string> firstLines(std::vector<std::string> lines, std::size_t n) {
  lines.resize(std::min(n, lines.size()));
  return lines;
}

// `students` lines of `items` answers each, then the key line.
std::vector<std::string> classLines(int students, int items, const std::string& firstId = "S") {
  // Builds the key and the student lines the same way on every call, so a case's counts are fixed.
  std::vector<std::string> lines;
  std::string key;
  // The key cycles through A to E; 7 items give "ABCDEAB".
  for (int q = 0; q < items; ++q) key += static_cast<char>('A' + q % 5);
  for (int s = 1; s <= students; ++s) {
    std::string marks;
    // Where (s*7 + q*3) % 4 is 0 the student gives the letter after the key's, which always
    // differs from it; student 1, question 3: 7 + 9 = 16, so the answer is E against key D.
    for (int q = 0; q < items; ++q) marks += (s * 7 + q * 3) % 4 == 0 ? static_cast<char>('A' + (q + 1) % 5) : key[static_cast<std::size_t>(q)];
    // A space follows the ID column, just as it follows the nine-character code on the key line.
    lines.push_back(padRight(firstId + std::to_string(s), 9) + " " + marks);
  }
  // The key line comes last and uses the knowledge-only code named in kKeyCodeText.
  lines.push_back("999000111 " + key);
  return lines;
}

using Snapshot = std::map<std::string, std::string>;

// Maps each regular file's path, relative to root and with forward slashes, to its bytes;
// directories are not entries, so a folder made by a run never counts as a new file.
Snapshot snapshot(const fs::path& root) {
  Snapshot files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = readAll(e.path());
  return files;
}

// Several cases stop with this same text, so it is written once.
constexpr const char* kKeyCodeText =
    "Answer Key line must start with 999000111 (score knowledge only) or 999001111 (score knowledge and "
    "judgment).";

// One damaged program folder and what a run over it must end with, in either Optimize mode.
struct BadInputCase {
  const char* name;
  std::function<void(const TempFolder&)> make;  // writes the program folder's files
  // Answer file names as passed to the process command, relative to the ANSWERS folder.
  std::vector<std::string> answerFiles;
  // An empty reference passes no --reference to the command.
  std::string reference;
  // The critical message the run stops with; an empty title: a sound report.
  std::string title;
  // Compared whole against the last message's text.
  std::string text;
};

// Places a fixture from the bad_input folder at the given path inside the program folder.
void copyFixture(const TempFolder& dir, const std::string& fixture, const std::string& relative) {
  dir.writeText(relative, readAll(kBadInput / fixture));
}

std::vector<BadInputCase> cases() {
  // An empty title marks a case that must end with a report; the name makes the case list read
  // that way.
  const std::string reportOk;
  return {
      {"EmptyFile", [](const TempFolder& d) { copyFixture(d, "empty.ANS", "ANSWERS/A.ANS"); }, {"A.ANS"}, "",
       "Data Error", kKeyCodeText},
      {"KeyLineOnly", [](const TempFolder& d) { copyFixture(d, "key_only.ANS", "ANSWERS/A.ANS"); }, {"A.ANS"}, "",
       "Data Error", "The answer file holds no student lines: there is nobody to score."},
      {"NoKeyLine", [](const TempFolder& d) { copyFixture(d, "no_key.ANS", "ANSWERS/A.ANS"); }, {"A.ANS"}, "",
       "Data Error", kKeyCodeText},
      {"BinaryJunk",
       [](const TempFolder& d) {
         // A fixed formula makes the same 4096 bytes on every run, so a failure can be repeated.
         std::string junk;
         for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 17) % 256);
         d.writeText("ANSWERS/A.ANS", junk);
       },
       {"A.ANS"}, "", "Data Error", kKeyCodeText},
      {"Utf16File", [](const TempFolder& d) { copyFixture(d, "utf16.ANS", "ANSWERS/A.ANS"); }, {"A.ANS"}, "",
       "Data Error", kKeyCodeText},
      // A 10 MB student line: only the key's columns are read.
      {"TenMegabyteStudentLine",
       [](const TempFolder& d) {
         // Five students and a 20-question key; lines[2] is student S3's line.
         auto lines = classLines(5, 20);
         // 10 MiB of extra marks lie past the key's 20 columns and must be ignored.
         lines[2] += std::string(10 * 1024 * 1024, 'C');
         d.writeLines("ANSWERS/A.ANS", lines);
       },
       {"A.ANS"}, "", reportOk, ""},
      {"TenMegabyteKeyLine",
       [](const TempFolder& d) {
         // The key line itself grows, so the question count becomes 20 + 10 * 1024 * 1024 =
         // 10485780, well over the 200 limit quoted in the message.
         auto lines = classLines(5, 20);
         lines.back() += std::string(10 * 1024 * 1024, 'B');
         d.writeLines("ANSWERS/A.ANS", lines);
       },
       {"A.ANS"}, "", "Data Error",
       "The answer key line holds 10485780 questions.  Current limit is 200 questions.  "
       "Please divide the test into two parts."},
      {"TwoHundredStudents", [](const TempFolder& d) { d.writeLines("ANSWERS/A.ANS", classLines(200, 30)); },
       {"A.ANS"}, "", reportOk, ""},
      {"TwoHundredOneStudents", [](const TempFolder& d) { d.writeLines("ANSWERS/A.ANS", classLines(201, 30)); },
       {"A.ANS"}, "", "Oversized Answer File",
       "Current limit is 200.  Please divide your answer file into two parts."},
      {"ThousandStudents", [](const TempFolder& d) { d.writeLines("ANSWERS/A.ANS", classLines(1000, 30)); },
       {"A.ANS"}, "", "Oversized Answer File",
       "Current limit is 200.  Please divide your answer file into two parts."},
      {"TwoFilesOverTwoHundredTogether",
       [](const TempFolder& d) {
         // 150 + 51 = 201 students across two files, one over the 200 limit, so the limit is
         // checked on the total rather than per file.
         d.writeLines("ANSWERS/A.ANS", classLines(150, 30));
         // IDs in the second file start with T, so no student ID repeats the first file's.
         d.writeLines("ANSWERS/B.ANS", classLines(51, 30, "T"));
       },
       {"A.ANS", "B.ANS"}, "", "Oversized Answer File", "Current limit is 200."},
      {"ThousandStudentsInSecondFile",
       [](const TempFolder& d) {
         // The first file is small; the oversize lies only in the second file.
         d.writeLines("ANSWERS/A.ANS", classLines(10, 30));
         d.writeLines("ANSWERS/B.ANS", classLines(1000, 30, "T"));
       },
       {"A.ANS", "B.ANS"}, "", "Oversized Answer File", "Current limit is 200."},
      {"TwoHundredQuestions", [](const TempFolder& d) { d.writeLines("ANSWERS/A.ANS", classLines(12, 200)); },
       {"A.ANS"}, "", reportOk, ""},
      {"ThreeHundredQuestions", [](const TempFolder& d) { d.writeLines("ANSWERS/A.ANS", classLines(12, 300)); },
       {"A.ANS"}, "", "Data Error",
       "The answer key line holds 300 questions.  Current limit is 200 questions.  "
       "Please divide the test into two parts."},
      // Short lines read as omitted answers, a long one is cut at the key.
      {"LinesOfDifferentLengths", [](const TempFolder& d) { copyFixture(d, "ragged.ANS", "ANSWERS/A.ANS"); },
       {"A.ANS"}, "", reportOk, ""},
      {"DigitsMixedWithLetters", [](const TempFolder& d) { copyFixture(d, "digits.ANS", "ANSWERS/A.ANS"); },
       {"A.ANS"}, "", reportOk, ""},
      {"CarriageReturnLineEnds", [](const TempFolder& d) { copyFixture(d, "cr_only.ANS", "ANSWERS/A.ANS"); },
       {"A.ANS"}, "", reportOk, ""},
      {"Utf8ByteOrderMark", [](const TempFolder& d) { copyFixture(d, "bom.ANS", "ANSWERS/A.ANS"); }, {"A.ANS"}, "",
       reportOk, ""},
      // Index files: the demo's two versions, their index files damaged.
      {"IndexWithoutItemBlock",
       [](const TempFolder& d) {
         // Both versions keep their real answer files; only the index files are cut.
         for (const char* v : {"206A", "206B"}) {
           d.writeText(std::string("ANSWERS/") + v + ".ANS", readAll(kDemo / (std::string(v) + ".ANS")));
           // Only the first 9 lines of each index file remain, which the expected message shows as
           // an empty IAI key.
           d.writeLines(std::string("IAINDEX/") + v + ".IAI", firstLines(demoLines(std::string(v) + ".IAI"), 9));
         }
       },
       {"206A.ANS", "206B.ANS"}, "206A.IAI", "Keys Do Not Match",
       std::string("Answer Key: \r\nCADEEBDEEDBCBBDCBDDDDADAECCECEACDEDCDCEC\r\n\r\nIAI Key:    \r\n\r\n") +
           "Please correct.  Answer, IAI and Test keys must match."},
      {"IndexWithoutKeyBlock",
       [](const TempFolder& d) {
         for (const char* v : {"206A", "206B"}) {
           d.writeText(std::string("ANSWERS/") + v + ".ANS", readAll(kDemo / (std::string(v) + ".ANS")));
           // 50 lines keep more of each index file yet still leave the IAI key empty in the
           // expected message.
           d.writeLines(std::string("IAINDEX/") + v + ".IAI", firstLines(demoLines(std::string(v) + ".IAI"), 50));
         }
       },
       {"206A.ANS", "206B.ANS"}, "206A.IAI", "Keys Do Not Match",
       std::string("Answer Key: \r\nCADEEBDEEDBCBBDCBDDDDADAECCECEACDEDCDCEC\r\n\r\nIAI Key:    \r\n\r\n") +
           "Please correct.  Answer, IAI and Test keys must match."},
      {"VersionIndexOneQuestionShort",
       [](const TempFolder& d) {
         // Both answer files and 206A's index file are copied intact; only 206B's index file is
         // damaged.
         for (const char* v : {"206A", "206B"})
           d.writeText(std::string("ANSWERS/") + v + ".ANS", readAll(kDemo / (std::string(v) + ".ANS")));
         d.writeText("IAINDEX/206A.IAI", readAll(kDemo / "206A.IAI"));
         auto b = demoLines("206B.IAI");
         // Removing one item line makes 206B list 39 questions against 206A's 40, which the
         // expected message names.
         b.erase(b.begin() + 48);  // the item line of question 40
         d.writeLines("IAINDEX/206B.IAI", b);
       },
       {"206A.ANS", "206B.ANS"}, "206A.IAI", "Index File Error",
       "The item analysis index (.IAI) file 206B.IAI lists 39 questions; the reference 206A.IAI lists 40.  "
       "The versions must hold the same questions."},
      {"VersionIndexTruncatedInKeyBlock",
       [](const TempFolder& d) {
         for (const char* v : {"206A", "206B"})
           d.writeText(std::string("ANSWERS/") + v + ".ANS", readAll(kDemo / (std::string(v) + ".ANS")));
         d.writeText("IAINDEX/206A.IAI", readAll(kDemo / "206A.IAI"));
         // Cut at 60 lines, 206B's index file must still give a report.
         d.writeLines("IAINDEX/206B.IAI", firstLines(demoLines("206B.IAI"), 60));
       },
       {"206A.ANS", "206B.ANS"}, "206A.IAI", reportOk, ""},
  };
}

// Each test gets a case and an Optimize value, one of "Reliability" or "Discrimination".
class BadInput : public ::testing::TestWithParam<std::tuple<BadInputCase, const char*>> {};

TEST_P(BadInput, AnswersWithItsMessageOrAReportAndLosesNothing) {
  // Every case runs in both modes, so each expectation holds for either report.
  const auto& [c, optimize] = GetParam();
  TempFolder dir;
  c.make(dir);
  // RESULTS exists before the run; as a directory it adds nothing to the snapshot.
  fs::create_directories(dir.path() / "RESULTS");
  // Taken after make, so it holds every file the case wrote.
  const Snapshot before = snapshot(dir.path());

  // Each run gets fresh state, options, folder and scripted UI, so no run sees another's messages.
  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  options.optimize = optimize;
  AppFolder folder(dir.path());
  ScriptedUi ui;
  Context ctx{run, options, folder, ui};
  bool unkept = false;
  bool ended = false;
  ProcessOutcome outcome;
  // A ProgramEnd throw is how a stopped run leaves processCommand; outcome then keeps its default
  // value.
  try {
    outcome = processCommand(ctx, ProcessRequest{c.answerFiles, c.reference}, unkept);
  } catch (const ProgramEnd&) {
    ended = true;
  }
  // reliabilityMode() decides which of the two report names is expected for the Optimize value set
  // above.
  const std::string reportName = options.reliabilityMode() ? "RESULTS/OptRel.txt" : "RESULTS/OptDis.txt";
  if (c.title.empty()) {
    // On failure, prints the last message shown, which is usually why the run stopped.
    EXPECT_FALSE(ended) << (ui.messages.empty() ? "" : ui.messages.back().title + ": " + ui.messages.back().text);
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.report, dir.path() / reportName);
    // A sound report may come with warnings but never with a critical message.
    for (const auto& m : ui.messages) EXPECT_NE(m.icon, Icon::Critical) << m.title << ": " << m.text;
  } else {
    EXPECT_TRUE(ended);
    // ASSERT keeps back() from being called on an empty list.
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().title, c.title);
    EXPECT_EQ(ui.messages.back().text, c.text);
    EXPECT_EQ(ui.messages.back().icon, Icon::Critical);
  }

  const Snapshot after = snapshot(dir.path());
  // Every file from before must still exist with the same bytes, whether the run stopped or
  // reported.
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name << " was lost";
    EXPECT_TRUE(it->second == bytes) << name << " was changed";
  }
  // A report run also leaves the level page's topic work files in the folder.
  const std::set<std::string> reportRunFiles{reportName, "Topic1R.TXT", "Topic1H.TXT", "STopic1H.TXT"};
  // A new file is allowed only in a report run, and only if it is the report or one of the three
  // topic work files at the folder's top.
  for (const auto& [name, bytes] : after) {
    if (before.count(name)) continue;
    EXPECT_TRUE(c.title.empty() && reportRunFiles.count(name)) << "unexpected file " << name;
    // The report must hold something, not just exist.
    if (name == reportName) {
      EXPECT_FALSE(bytes.empty());
    }
  }
}

// Runs the built binary over the same folder as a child process, so a crash shows up as a signal
// and not as a failed expectation.
TEST_P(BadInput, ProcessCommandExitsWithReportOrBadInputStatus) {
  const auto& [c, optimize] = GetParam();
  TempFolder dir;
  c.make(dir);
  // Single quotes keep a temp path with spaces as one shell word.
  std::string command = std::string(VELTRANE_BINARY) + " process --folder '" + dir.path().string() +
                        "' --set Optimize=" + optimize;
  if (!c.reference.empty()) command += " --reference " + c.reference;
  for (const auto& f : c.answerFiles) command += " " + f;
  // Output is thrown away; only the exit status is checked.
  command += " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  // WIFEXITED is false when a signal ended the process, which counts as a crash.
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  // 0 means a report and 1 means a stopped run; no other status is accepted.
  EXPECT_EQ(WEXITSTATUS(raw), c.title.empty() ? 0 : 1);
}

// Combine pairs every case with both Optimize values, so each case runs four times across the two
// tests.
INSTANTIATE_TEST_SUITE_P(Files, BadInput,
                         ::testing::Combine(::testing::ValuesIn(cases()),
                                            ::testing::Values("Reliability", "Discrimination")),
                         [](const auto& info) {
                           // Test names such as EmptyFile_Reliability come from the case name and
                           // the mode.
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// Junk lines in PXOpt.INI: each is named in a message and changes nothing;
// the lines around them are still read, and the file stays as it was.
TEST(BadOptionsFile, JunkLinesAreNamedAndSkipped) {
  TempFolder dir;
  // The junk lines sit among good ones in the fixture, so the values read around them are checked
  // below.
  copyFixture(dir, "options_junk.INI", "PXOpt.INI");
  const std::string before = dir.readText("PXOpt.INI");
  AppFolder folder(dir.path());
  OptionSettings s = defaultOptionSettings();
  ScriptedUi ui;
  // Junk lines do not make the load fail; each one only adds a message.
  ASSERT_TRUE(loadOptionSettings(folder, s, ui));
  // Both values come from good lines around the junk.
  EXPECT_EQ(s.optimize, "Discrimination");
  EXPECT_EQ(s.gradeKey, ",200,A,-5");
  EXPECT_EQ(s.masteryPercent, 100);  // the last Mastery1 line: 1e20 percent is held at 100
  std::vector<std::string> texts;
  for (const auto& m : ui.messages) {
    EXPECT_EQ(m.title, "PXOpt.INI Parameter Error");
    texts.push_back(m.text);
  }
  // One message per junk line, in file order; the second names an empty parameter.
  EXPECT_EQ(texts, (std::vector<std::string>{"Will use default value for garbage line", "Will use default value for ",
                                             "Will use default value for Mastery1",
                                             std::string("Will use default value for ") + std::string("\x00\x01\x02\xff", 4),
                                             "Will use default value for Page1Dis"}));
  // Loading only reads the file; its bytes are unchanged.
  EXPECT_EQ(dir.readText("PXOpt.INI"), before);
}

}  // namespace
}  // namespace veltrane
