// The scanner-file converter (tools/vtn_convert.cpp), run as the program it
// is: in a temporary program folder, its output files and stderr checked.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder.h"

extern char** environ;

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The converter is built beside the veltrane executable.
fs::path converterPath() { return fs::path(VELTRANE_BINARY).parent_path() / "vtn_convert"; }
fs::path demoFolder() { return fs::path(VELTRANE_TEST_DATA).parent_path().parent_path() / "demo"; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs `exe args...` and waits; stdout is discarded, stderr kept. `env`
// replaces the environment when given.
Outcome run(const fs::path& exe, const std::vector<std::string>& args, const TempFolder& scratch,
            char** env = environ) {
  fs::path errFile = scratch.path() / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome out;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return out;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  out.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  out.err = readAll(errFile);
  return out;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Converting the demonstration's scanner files gives back its answer files
// byte for byte; an older answer file of the same name is replaced.
TEST(Converter, DemoScannerFilesGiveTheDemoAnswerFiles) {
  TempFolder app, scratch;
  fs::create_directories(app.path() / "SCANNER");
  fs::copy_file(demoFolder() / "206A.TXT", app.path() / "SCANNER/206A.TXT");
  fs::copy_file(demoFolder() / "206B.TXT", app.path() / "SCANNER/206B.TXT");
  app.writeText("ANSWERS/206A.ANS", "old\r\n");

  Outcome out = run(converterPath(), {"--folder", app.path().string(), "--no-restart", "QWAbshl7"}, scratch);

  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(app.readText("ANSWERS/206A.ANS"), readAll(demoFolder() / "206A.ANS"));
  EXPECT_EQ(app.readText("ANSWERS/206B.ANS"), readAll(demoFolder() / "206B.ANS"));
  EXPECT_EQ(namesIn(app.path() / "ANSWERS"), (std::vector<std::string>{"206A.ANS", "206B.ANS"}));
}

// The layout of the answer file from a hand-written scanner file: the
// judgment key code kept, blanks for omitted marks to full length, lower
// case and blanks around fields accepted, LF-only and empty lines read.
// Names match *.TXT in any case; an answer file named in another case is
// the one replaced; other files are left alone.
TEST(Converter, WritesKeyWeightAndStudentLines) {
  TempFolder app, scratch;
  app.writeText("SCANNER/quiz.txt",
                "KEY,999001111,B,A,D\n"
                "\n"
                "STUDENT,12345,b, a ,\r\n"
                "student,A77,,,c\n");
  app.writeText("SCANNER/notes.csv", "not a scanner file\r\n");
  app.writeText("ANSWERS/QUIZ.ans", "old\r\n");

  Outcome out = run(converterPath(), {"--folder", app.path().string(), "--no-restart", "QWAbshl7"}, scratch);

  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(app.readText("ANSWERS/QUIZ.ans"),
            "999001111 BAD\r\n"
            "999000222 AAA\r\n"
            "12345     BA \r\n"
            "A77         C\r\n");
  EXPECT_EQ(namesIn(app.path() / "ANSWERS"), (std::vector<std::string>{"QUIZ.ans"}));
}

struct MalformedCase {
  const char* name;
  const char* text;
  const char* message;  // the stderr line, without the program's prefix
};

class ConverterMalformed : public ::testing::TestWithParam<MalformedCase> {};

// A bad file is reported with its name and line, leaves the answer file of
// that name as it was and no temporary file behind; the good file beside it
// is still converted, and the exit status says that something failed.
TEST_P(ConverterMalformed, ReportsFileAndLineAndKeepsTheOldAnswerFile) {
  const auto& c = GetParam();
  TempFolder app, scratch;
  app.writeText("SCANNER/BAD.TXT", c.text);
  app.writeText("SCANNER/GOOD.TXT", "KEY,999000111,A,B\r\nSTUDENT,1,A,B\r\n");
  app.writeText("ANSWERS/BAD.ANS", "old\r\n");

  Outcome out = run(converterPath(), {"--folder", app.path().string(), "--no-restart", "QWAbshl7"}, scratch);

  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, std::string("vtn_convert: ") + c.message + "\n");
  EXPECT_EQ(app.readText("ANSWERS/BAD.ANS"), "old\r\n");
  EXPECT_EQ(namesIn(app.path() / "ANSWERS"), (std::vector<std::string>{"BAD.ANS", "GOOD.ANS"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterMalformed,
    ::testing::Values(
        MalformedCase{"UnknownKind", "KEY,999000111,A,B,C\r\nSTUDNT,1,A,B,C\r\n",
                      "SCANNER/BAD.TXT:2: unknown record kind 'STUDNT' (expected KEY or STUDENT)"},
        MalformedCase{"TooFewFields", "KEY,999000111,A,B,C\r\nSTUDENT,1,A,B,C\r\n\r\nSTUDENT,2,A,B\r\n",
                      "SCANNER/BAD.TXT:4: expected 5 fields as on line 1, found 4"},
        MalformedCase{"TooManyFields", "STUDENT,1,A,B\r\nKEY,999000111,A,B,C\r\n",
                      "SCANNER/BAD.TXT:2: expected 4 fields as on line 1, found 5"},
        MalformedCase{"NoQuestions", "KEY,999000111\r\n",
                      "SCANNER/BAD.TXT:1: expected the kind, the ID and one field per question, found 2 field(s)"},
        MalformedCase{"DigitMark", "KEY,999000111,A,B,C\r\nSTUDENT,1,A,7,C\r\n",
                      "SCANNER/BAD.TXT:2: question 2: mark '7' is not a letter or empty"},
        MalformedCase{"DoubleMark", "KEY,999000111,A,B,C\r\nSTUDENT,1,A,B,CD\r\n",
                      "SCANNER/BAD.TXT:2: question 3: mark 'CD' is not a letter or empty"},
        MalformedCase{"NoKey", "STUDENT,1,A,B,C\r\n", "SCANNER/BAD.TXT: no KEY record"},
        MalformedCase{"EmptyFile", "", "SCANNER/BAD.TXT: no KEY record"},
        MalformedCase{"SecondKey", "KEY,999000111,A,B,C\r\nSTUDENT,1,A,B,C\r\nKEY,999000111,A,B,D\r\n",
                      "SCANNER/BAD.TXT:3: a second KEY record (the first is on line 1)"},
        MalformedCase{"KeyWithoutAnswer", "KEY,999000111,A,,C\r\n",
                      "SCANNER/BAD.TXT:1: KEY record: question 2 has no answer"},
        MalformedCase{"KeyCode", "KEY,123,A,B,C\r\n",
                      "SCANNER/BAD.TXT:1: KEY record ID must be 999000111 or 999001111, found '123'"},
        MalformedCase{"EmptyId", "KEY,999000111,A,B,C\r\nSTUDENT, ,A,B,C\r\n",
                      "SCANNER/BAD.TXT:2: student ID is empty"},
        MalformedCase{"LongId", "KEY,999000111,A,B,C\r\nSTUDENT,1234567890,A,B,C\r\n",
                      "SCANNER/BAD.TXT:2: student ID '1234567890' is longer than 9 characters"},
        MalformedCase{"IdReadAsWeightLine", "KEY,999000111,A,B,C\r\nSTUDENT,999123222,A,B,C\r\n",
                      "SCANNER/BAD.TXT:2: student ID '999123222' is reserved for key and control lines"},
        MalformedCase{"IdReadAsKeyLine", "KEY,999000111,A,B,C\r\nSTUDENT,999000111,A,B,C\r\n",
                      "SCANNER/BAD.TXT:2: student ID '999000111' is reserved for key and control lines"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

class ConverterUsage : public ::testing::TestWithParam<UsageCase> {};

// Anything but the one argument (and the two options) is refused before a
// file is touched.
TEST_P(ConverterUsage, RefusesWithStatus2) {
  TempFolder app, scratch;
  app.writeText("SCANNER/A.TXT", "KEY,999000111,A\r\n");
  std::vector<std::string> args{"--folder", app.path().string(), "--no-restart"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());

  Outcome out = run(converterPath(), args, scratch);

  EXPECT_EQ(out.status, 2);
  EXPECT_NE(out.err.find("usage: vtn_convert"), std::string::npos) << out.err;
  EXPECT_FALSE(app.exists("ANSWERS"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConverterUsage,
                         ::testing::Values(UsageCase{"NoArgument", {}},
                                           UsageCase{"OtherArgument", {"qwabshl7"}},
                                           UsageCase{"ExtraArgument", {"QWAbshl7", "extra"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stand-in for veltrane that records its working folder and arguments.
void writeFakeVeltrane(const fs::path& where, const fs::path& record) {
  fs::create_directories(where.parent_path());
  std::ofstream(where) << "#!/bin/sh\n"
                       << "printf '%s\\n' \"$(pwd -P)\" \"$#\" \"$@\" > '" << record.string() << ".part'\n"
                       << "/bin/mv '" << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(where, fs::perms::owner_all);
}

// The restart is detached: wait a little for the stand-in's record.
std::string waitForRecord(const fs::path& record) {
  for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return readAll(record);
}

// Veltrane comes back with QWAbshl7 in the program folder, found beside the
// converter first, then on PATH; even after a failed file, so the user is
// not left without the program. Without a veltrane to start, the exit
// status says so.
TEST(Converter, RestartsVeltraneInTheProgramFolder) {
  TempFolder app, scratch;
  app.writeText("SCANNER/BAD.TXT", "nonsense\r\n");
  app.writeText("SCANNER/GOOD.TXT", "KEY,999000111,A\r\n");
  fs::path beside = scratch.path() / "beside";
  fs::path alone = scratch.path() / "alone";
  fs::path onPath = scratch.path() / "onpath";
  for (const auto& dir : {beside, alone}) {
    fs::create_directories(dir);
    fs::copy_file(converterPath(), dir / "vtn_convert");
  }
  writeFakeVeltrane(beside / "veltrane", scratch.path() / "beside.rec");
  writeFakeVeltrane(onPath / "veltrane", scratch.path() / "onpath.rec");
  std::string expected = fs::canonical(app.path()).string() + "\n1\nQWAbshl7\n";
  std::vector<std::string> args{"--folder", app.path().string(), "QWAbshl7"};

  Outcome first = run(beside / "vtn_convert", args, scratch);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(waitForRecord(scratch.path() / "beside.rec"), expected);
  EXPECT_TRUE(app.exists("ANSWERS/GOOD.ANS"));

  std::string pathVar = "PATH=/nonexistent:" + onPath.string();
  char* pathEnv[] = {pathVar.data(), nullptr};
  app.writeText("SCANNER/BAD.TXT", "KEY,999000111,B\r\n");
  Outcome second = run(alone / "vtn_convert", args, scratch, pathEnv);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(waitForRecord(scratch.path() / "onpath.rec"), expected);

  std::string noPath = "PATH=/nonexistent";
  char* noPathEnv[] = {noPath.data(), nullptr};
  Outcome third = run(alone / "vtn_convert", args, scratch, noPathEnv);
  EXPECT_EQ(third.status, 1);
  EXPECT_EQ(third.err, "vtn_convert: cannot start veltrane: not found beside vtn_convert or on PATH\n");
}

}  // namespace
}  // namespace veltrane
