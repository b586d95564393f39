/*
 * Sets up the practice-test demonstrations and passes control to and from the scanner-file
 * converter. A set-up picks a free stamped folder name in VTNTEMP, asks before anything moves, and
 * moves each file of the four process folders there one by one. It then copies the mode's practice
 * files in, but never over a file that stayed behind. Starting the converter ends this program; on
 * the restart, the converter's log is taken once and decides whether a failure report or the
 * mode's next instructions fill the message area. The converter is looked for in AppFolder first,
 * then beside the running program.
 */
#include "app/demonstrations.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/conversion_log.h"
#include "core/text_writer.h"
#include "app/desktop.h"
#include "app/file_lists.h"
#include "core/program_end.h"
#include "core/text.h"
#include "core/replace_file.h"

namespace veltrane {

namespace fs = std::filesystem;

const char* const kConverterName = "vtn_convert";

namespace {

// Two line ends, which leave an empty line between paragraphs of a message.
const std::string kCrLf2 = std::string(kCrLf) + kCrLf;

// The tail the "not found" messages share; AppFolder occurs twice.
std::string locateText(const AppFolder& folder, const std::string& what) {
  return "was not found at the end of the " + folder.text() + "/ path.  " + what + folder.text() +
         " folder.  Then run the Demo.";
}

std::string answerFileMissing(const AppFolder& f) {
  return "Demo answer file, 206A.ANS, " + locateText(f, "Please locate this file and copy it to the ");
}
std::string scannerFileMissing(const AppFolder& f) {
  return "Demo scanner file, 206A.TXT, " + locateText(f, "Please locate this file and copy it to the ");
}
std::string twoAnswerFilesMissing(const AppFolder& f) {
  return "One or more Demo files, 206A.ANS, 206B.ANS, 206A.IAI or 206B.IAI " +
         locateText(f, "Please locate the(se) file(s) and copy to the ");
}
std::string twoScannerFilesMissing(const AppFolder& f) {
  return "A Demo file, 206A.TXT, 206B.TXT, 206A.ANS, 206B.ANS, 206A.IAI or 206B.IAI " +
         locateText(f, "Please locate the(se) file(s) and copy to the ");
}

// The regular files of a folder by name; empty when it cannot be listed.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The loop stops at the first listing error, and the check below then drops any names already
  // gathered, so a folder that can only be partly listed counts as empty and moveAside leaves it
  // alone. An entry whose type cannot be read is skipped without ending the listing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc)) files.push_back(it->path());
  }
  if (ec) return {};
  // Sorting gives a fixed order, so the "Files Not Moved" text lists the kept files of each folder
  // by name.
  std::sort(files.begin(), files.end());
  return files;
}

struct MoveAside {
  std::vector<fs::path> keptFiles;  // files that stayed in their process folder
  std::string keptText;             // one line per kept file, with the reason
};

// "2026-12-13_141503": the local time of the set-up, which names its folder.
std::string setUpStamp() { return localTimeText("%Y-%m-%d_%H%M%S"); }

// A name for this set-up's folder in VTNTEMP that no folder or file holds
// yet: the stamp, then the stamp with "-2", "-3", ... The folder itself is
// made only when a file moves (claimFolder).
fs::path freeSetUpFolder(const AppFolder& folder) {
  const std::string stamp = setUpStamp();
  fs::path candidate = folder.vtntemp() / stamp;
  std::error_code ec;
  // symlink_status also counts a dangling link as taken. With <stamp> in use, "<stamp>-2" is tried
  // next, then "<stamp>-3", and so on until a name is free.
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
    candidate = folder.vtntemp() / (stamp + "-" + std::to_string(n));
  return candidate;
}

// IAINDEX, ANSWERS, RESULTS and SCANNER, in this order, each into a folder of
// the same name in `target` (VTNTEMP/<stamp>), so no two files ever meet
// under one name and nothing already in VTNTEMP is touched.
MoveAside moveAside(const AppFolder& folder, const fs::path& target) {
  MoveAside out;
  for (const fs::path& from : {folder.iaindex(), folder.answers(), folder.results(), folder.scanner()}) {
    const std::vector<fs::path> files = filesIn(from);
    // An empty source folder makes no subfolder, so a set-up with all four folders empty creates
    // nothing in VTNTEMP.
    if (files.empty()) continue;
    const fs::path to = target / from.filename();
    std::error_code ec;
    // A failure here is kept in ec rather than stopping the move: every file of this source folder
    // then stays behind with the same reason.
    fs::create_directories(to, ec);
    for (const fs::path& file : files) {
      std::optional<std::string> why;
      std::error_code existsEc;
      // The reasons are checked in order: the folder is missing, then the name is already taken
      // (nothing in VTNTEMP is ever overwritten), then the copy's own reason. copyFileWhole gives
      // a reason only when it fails.
      if (ec)
        why = "the folder " + to.string() + " could not be made (" + ec.message() + ")";
      else if (fs::exists(fs::symlink_status(to / file.filename(), existsEc)))
        why = "a file of this name is already saved there";
      else
        why = copyFileWhole(file, to / file.filename());
      // The original is deleted only after a complete copy. The existence check after remove
      // decides the outcome, so a remove that reports an error but leaves no file still counts as
      // moved.
      if (!why) {
        std::error_code removeEc;
        fs::remove(file, removeEc);
        if (!fs::exists(fs::symlink_status(file, existsEc))) continue;
        why = "it is saved in " + to.string() + " but could not be deleted here (" + removeEc.message() + ")";
      }
      // The full path is kept so that copyDemoFile can compare both its folder and its name.
      out.keptFiles.push_back(file);
      out.keptText += file.string() + ": " + *why + kCrLf;
    }
  }
  return out;
}

// Copies the demonstration file `name` (found in AppFolder without regard to
// case) into `toFolder` under `name`. A file that stayed behind in the move
// aside is not replaced: the copy counts as failed.
bool copyDemoFile(const AppFolder& folder, const std::string& name, const fs::path& toFolder,
                  const std::vector<fs::path>& keptFiles) {
  const fs::path source = findNoCase(folder.root(), name);
  std::error_code ec;
  // An empty path means no file of that name, in any case, lies in AppFolder; a directory of that
  // name also counts as missing.
  if (source.empty() || !fs::is_regular_file(source, ec)) return false;
  // The kept file's folder must match exactly, but its name is compared without case, so a kept
  // "206a.ans" in ANSWERS blocks the copy of "206A.ANS" into it.
  for (const fs::path& kept : keptFiles)
    if (kept.parent_path() == toFolder && equalsNoCase(kept.filename().string(), name)) return false;
  fs::create_directories(toFolder, ec);
  return !copyFileWhole(source, toFolder / name);
}

}  // namespace

void showAfterConversionMessage(Desktop& desktop) {
  // What the converter left for us; without its log (started by hand, or an
  // older converter) the texts below are all there is to say.
  const std::optional<ConversionLog> log = takeConversionLog(desktop.folder());
  // A failure is reported when a log exists and it either names a failed file or lists nothing
  // converted. A log with one converted line and no failed line is a success; a log with both
  // lists empty is a failure ("Nothing was converted."). With no log at all, failed is false.
  const bool failed = log && (!log->failed.empty() || log->converted.empty());
  if (failed) {
    // For converted {"A"} and failed {"B"}, the text becomes "Converted:", CR LF, "  A", CR LF,
    // "Not converted:", CR LF, "  B".
    std::string text = log->converted.empty() ? std::string("Nothing was converted.") : "Converted:";
    for (const auto& line : log->converted) text += kCrLf + ("  " + line);
    text += kCrLf + std::string("Not converted:");
    for (const auto& line : log->failed) text += kCrLf + ("  " + line);
    desktop.ui().message("Conversion Failed",
                         "The scanner-file converter could not convert every file." + kCrLf2 + text,
                         Icon::Warning);
    // Mode 0 gets only the message box; the message area stays hidden, as startUp left it.
    if (desktop.options.demoMode == 0) return;
    const int mode = desktop.options.demoMode;
    // Modes 1 and 3, and any other nonzero value, get the report with no "DEMO:" prefix.
    const std::string demo = mode == 4 ? "DEMO: Two Scanner Files.  " : mode == 2 ? "DEMO: One Scanner File.  " : "";
    desktop.showMessageArea(demo + "The conversion failed." + kCrLf + text);
    // Only mode 2 empties box 2, as it also does on success below; in mode 4, box 2 keeps the
    // entries startUp filled in.
    if (desktop.options.demoMode == 2) {
      desktop.clearReferenceList();
    }
    return;
  }
  // This is also reached when there is no log, so a converter that left nothing still gets the
  // mode's success text.
  switch (desktop.options.demoMode) {
    case 0:
      return;  // no demonstration: the message area stays hidden
    case 2:
      desktop.clearReferenceList();
      desktop.showMessageArea(std::string("DEMO: One Scanner File.  An NCS scanner file, 206a.txt, has been converted into") +
                              kCrLf + "an Answer File, 206.ans.  Click Process to score and analyze.");
      return;
    case 4:
      desktop.showMessageArea(std::string("DEMO: Two Scanner Files.  Two NCS scanner files have been converted into ") +
                              kCrLf + "Answer Files.  Select the answer files and one IAI file (or unformatted)." +
                              kCrLf + "Click Process to score and analyze.");
      return;
    default:
      // Modes 1 and 3, and any other value, make the area visible but empty.
      desktop.showMessageArea("");
      return;
  }
}

void setUpDemonstration(Desktop& desktop) {
  const AppFolder& folder = desktop.folder();
  Ui& ui = desktop.ui();
  desktop.showMessageArea("");
  // The name is chosen before the question so the message can show it; the folder itself is made
  // only by moveAside, once a file moves.
  const fs::path target = freeSetUpFolder(folder);
  // Cancel ends the program here with ProgramEnd{1}, before any file has moved.
  if (ui.message("Clearing Four Process Folders",
                 "Before running a demonstration, any files that may be in the process folders " +
                     std::string("(SCANNER, ANSWERS, IAINDEX, and RESULTS) in the path ") + folder.text() +
                     "/ are saved to a folder of their own in the VTNTemp folder, " + target.string() +
                     "/, where nothing is ever replaced.  " +
                     "Click OK to continue.  Click Cancel to exit program now.",
                 Icon::Information, Buttons::OkCancel, Answer::Ok) == Answer::Cancel)
    throw ProgramEnd{1};

  const MoveAside moved = moveAside(folder, target);
  // One message lists every kept file with its reason, and the set-up goes on.
  if (!moved.keptFiles.empty())
    ui.message("Files Not Moved",
               "These files could not be saved to the VTNTemp folder " + target.string() +
                   " and were left where they were:" + kCrLf2 + moved.keptText + kCrLf +
                   "The demonstration does not replace them.",
               Icon::Information);

  // Boxes 1 and 3 are read again after the move, so they show only what stayed behind.
  desktop.refreshAnswerList();
  desktop.refreshResultsList();
  // Box 2 is never blank: "none" stands first, as it does after every start.
  desktop.clearReferenceList();

  bool allCopied = true;
  const auto copy = [&](const std::string& name, const fs::path& to) {
    // The copy runs before it is combined with the flag, so every copy is tried even after one
    // fails; allCopied records whether all of them succeeded.
    const bool done = copyDemoFile(folder, name, to, moved.keptFiles);
    allCopied = allCopied && done;
    return done;
  };
  const auto notFound = [&](const std::string& title, const std::string& text) {
    ui.message(title, text, Icon::Information);
  };

  switch (desktop.options.demoMode) {
    case 1:
      desktop.showMessageArea(std::string("DEMO: One Answer File.  File 206a.ans has been copied into the ANSWERS") +
                              kCrLf + "folder.  Double click the file name to view the data format.  Click 206a.ans to" +
                              kCrLf + "select it.  Click Process to score and analyze.");
      // In mode 1, box 1 is read again only when the answer file actually arrived.
      if (copy("206A.ANS", folder.answers()))
        desktop.refreshAnswerList();
      else
        notFound("File Not Found", answerFileMissing(folder));
      break;
    case 2:
      desktop.showMessageArea(std::string("DEMO: One Scanner File.  An NCS scanner file, 206a.txt, has been copied into") +
                              kCrLf + "the SCANNER folder.  Click LOAD ANS to convert the scanner output into an" +
                              kCrLf + "Answer File.  Follow instructions to score and analyze.");
      // Mode 2 reads neither box again after these copies.
      if (!copy("206A.ANS", folder.answers())) notFound("File Not Found", answerFileMissing(folder));
      if (!copy("206A.TXT", folder.scanner())) notFound("File Not Found", scannerFileMissing(folder));
      break;
    case 3: {
      desktop.showMessageArea(std::string("DEMO: Two Answer Files.  Two Answer Files have been copied into the") + kCrLf +
                              "Answers folder.  Two matching Item Analysis Index files into the Iaindex folder." +
                              kCrLf + "Select the answer files and one IAI file.  Click Process to score and analyze.");
      // The same shared text is shown for any missing file, so several missing files bring several
      // identical messages.
      const auto step = [&](bool done) {
        if (!done) notFound("File(s) Not Found", twoAnswerFilesMissing(folder));
      };
      step(copy("206A.ANS", folder.answers()));
      step(copy("206B.ANS", folder.answers()));
      // Box 1 is read again between the answer and index copies, so it lists the answer files that
      // arrived.
      desktop.refreshAnswerList();
      step(copy("206A.IAI", folder.iaindex()));
      step(copy("206B.IAI", folder.iaindex()));
      // Box 2 is set by name rather than read from IAINDEX, so it shows these entries whether or
      // not the IAI copies succeeded. referenceIndex stays -1 from clearReferenceList, so nothing
      // is selected.
      desktop.state.references = {"none", "unformatted", "206a.iai"};
      break;
    }
    case 4: {
      desktop.showMessageArea(std::string("DEMO: Two Scanner Files.  Two NCS scanner files have been copied into the") +
                              kCrLf + "Scanner folder.  Two matching Item Analysis Index files into the Iaindex folder." +
                              kCrLf + "Click LOAD ANS and follow instructions to score and analyze.");
      const auto step = [&](bool done) {
        if (!done) notFound("File(s) Not Found", twoScannerFilesMissing(folder));
      };
      step(copy("206A.TXT", folder.scanner()));
      step(copy("206B.TXT", folder.scanner()));
      step(copy("206A.ANS", folder.answers()));
      step(copy("206B.ANS", folder.answers()));
      step(copy("206A.IAI", folder.iaindex()));
      step(copy("206B.IAI", folder.iaindex()));
      desktop.state.references = {"none", "206a.iai", "206b.iai"};
      break;
    }
    // Any other demoMode copies nothing, and the message area stays empty, as it was made at the
    // start of this function.
    default:
      break;
  }
  // The instructions above claim copies; say so when one did not happen.
  if (!allCopied)
    desktop.showMessageArea("DEMO: Not every practice file of test 206 was found in " + folder.text() +
                            "/, so the demonstration is incomplete." + kCrLf +
                            "Copy the missing files there and start again, or press F5 and choose None under Demo1.");
}

namespace {

bool isExecutableFile(const fs::path& p) {
  std::error_code ec;
  // access checks execute permission for the real user; a directory never qualifies because of the
  // regular-file test.
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

fs::path runningProgramFolder() {
  std::error_code ec;
  // This is the Linux /proc link to the running executable. When it cannot be read (for example,
  // with no /proc), the path is empty; findConverter then skips it and the not-found message
  // leaves it out.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

fs::path findConverter(const AppFolder& folder, const fs::path& executableFolder) {
  // AppFolder wins when both places hold an executable of that name.
  if (fs::path here = folder.file(kConverterName); isExecutableFile(here)) return here;
  if (!executableFolder.empty() && isExecutableFile(executableFolder / kConverterName))
    return executableFolder / kConverterName;
  return {};
}

fs::path findConverter(const AppFolder& folder) { return findConverter(folder, runningProgramFolder()); }

void startConverter(Desktop& desktop) {
  const AppFolder& folder = desktop.folder();
  const fs::path program = findConverter(folder);
  if (program.empty()) {
    const fs::path dir = runningProgramFolder();
    desktop.ui().message("Converter Not Found",
                         std::string("The scanner-file converter ") + kConverterName + " was found neither in " +
                             folder.text() + (dir.empty() ? std::string() : " nor in " + dir.string()) + "." +
                             kCrLf2 + "The scanner files in " + folder.scanner().string() +
                             " have not been converted.",
                         Icon::Critical);
    return;
  }
  // The converter starts with AppFolder's root as its working folder and kRestartArgument as its
  // only argument. startUp compares the whole command line with that argument to choose the
  // after-conversion path.
  const auto failure = desktop.starter().startIn(folder.root(), {program.string(), kRestartArgument});
  // An empty result means the converter started; this program then ends with ProgramEnd{0} and
  // leaves it to the converter to start the program again.
  if (!failure) throw ProgramEnd{0};
  // The starter's error number and description are shown, and this program goes on running.
  desktop.ui().message("Converter Not Found",
                       "Error " + numText(failure->number) + "  " + failure->description + kCrLf2 +
                           "Attempting to start the scanner-file converter " + program.string(),
                       Icon::Critical);
}

}  // namespace veltrane
