// The demonstrations with practice test 206, started from the start-up
// sequence of the desktop program, and the scanner-file converter that the
// two scanner demonstrations go on with.
//
// demoMode: 1 one answer file, 2 one scanner file, 3 two answer files,
// 4 two scanner files. The demonstration files lie directly in AppFolder
// (206A.ANS, 206B.ANS, 206A.IAI, 206B.IAI, 206A.TXT, 206B.TXT, any case).
#pragma once

#include <filesystem>
#include <string>

namespace veltrane {

class AppFolder;
class Desktop;

// After the converter has started the program again ("QWAbshl7"): when its
// log (RDXTEMP/Conversion.txt) names a failed file or nothing converted, a
// "Conversion Failed" message and the message area (modes 1 to 4) list what
// was converted and what failed, file and line. Otherwise in modes 2 and 4
// the message area tells what was converted (mode 2 also empties box 2);
// modes 1 and 3 show the area empty; mode 0 leaves it hidden. Nothing is set
// up and no file moves.
void showAfterConversionMessage(Desktop& desktop);

// At a start with demoMode 1..4:
//  1. asks "Clearing Four Process Folders", naming the set-up's own folder
//     VTNTEMP/<date>_<time> (a suffix -2, -3 ... when that name is taken);
//     Cancel ends the program (ProgramEnd) before anything moves;
//  2. moves every file of IAINDEX, ANSWERS, RESULTS and SCANNER into the
//     folder of the same name in that set-up folder, so nothing in VTNTEMP is
//     ever replaced. A file leaves its folder only once its copy is complete
//     (same size); a file that cannot be saved stays where it was, and one
//     message lists every such file;
//  3. refreshes boxes 1 and 3, empties box 2, writes the instructions of the
//     mode into the message area and copies the mode's demonstration files in
//     (a failed copy shows the mode's "not found" message and the set-up goes
//     on). A file that stayed behind in step 2 is never replaced.
void setUpDemonstration(Desktop& desktop);

// The converter program's name, and where Load Ans finds it: an executable
// file of that name in AppFolder first, then in `executableFolder` (by
// default the folder of the running program). Empty when it is in neither.
extern const char* const kConverterName;  // "vtn_convert"
std::filesystem::path findConverter(const AppFolder& folder, const std::filesystem::path& executableFolder);
std::filesystem::path findConverter(const AppFolder& folder);
// The folder of the running program (/proc/self/exe); empty when unknown.
std::filesystem::path runningProgramFolder();

// Load Ans in the scanner-file demonstrations (demoMode 2 and 4): starts the
// converter in AppFolder with the single argument "QWAbshl7" and ends this
// program (ProgramEnd{0}); the converter starts it again once the scanner
// files are answer files. When the converter is missing or cannot be
// started, a "Converter Not Found" message says so and the program goes on.
void startConverter(Desktop& desktop);

}  // namespace veltrane
