// Program-wide records that live as long as the program runs.
#pragma once

#include <string>

namespace veltrane {

// The values of the options file PXOpt.INI. Texts hold the value exactly as
// read (trimmed); every comparison against them is exact and case-sensitive.
struct OptionSettings {
  // A record starts from the defaults of a missing file, so that a key the
  // file lacks at the first read takes its default; a later read keeps what
  // the record held.
  std::string optimize = "Reliability";         // "Reliability" or "Discrimination"
  std::string page1Dis = "By Item Number";      // "By Item Number", "By Item Difficulty" or "Both"
  std::string page1Rel = "Mastery Items First"; // anything else: all items in order
  std::string advAnaly = "KR20";     // first four characters: "KR20", "Co a" or "Answ"
  std::string pages1234 = "All 4";   // "All 4" or "1"
  std::string gradeKey = ",90,80,70,60,0";  // comma-separated cut-offs, highest grade first
  int demoMode = 0;                  // 0 none, 1..4 the demonstrations
  int discrimLevelCode = 1;          // 0 "1-5%", 1 "1-10%", 2 "1-20%", 3 any other level
  int masteryPercent = 90;           // whole percent
  std::string exportFormats = "None";  // files the desktop writes beside the report: "None" or a format list
  bool hasActiveSections = false;    // an active section header (".1") was seen

  bool reliabilityMode() const { return optimize == "Reliability"; }
  bool masteryFirst() const { return page1Rel == "Mastery Items First"; }
};

// The values the program starts from when PXOpt.INI is missing.
OptionSettings defaultOptionSettings();

// The site file CustomS.INI.
struct CustomSettings {
  bool showDiagnostics = false;     // "Message1=1": show the command line at start-up
  std::string configuredWordProcessor;  // the active "WordPro=" value, "" when none
  std::string wordProcessorPath;    // settled by findWordProcessor
  std::string viewerPath;           // opens answer and index files
};

// Main-window state that lives while the program runs.
struct ShellState {
  bool resultsUnkept = false;       // set by Process, cleared by Keep
  bool restartedAfterConversion = false;  // started with "QWAbshl7"
  std::string commandLine;
  std::string answerSourceFolder;   // last folder entered in the Load Ans dialog, ends with '/'
  // (levelLineGenerated lives in AnalysisRun, which lasts as long as the program.)
};

}  // namespace veltrane
