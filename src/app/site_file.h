// The site file CustomS.INI, the choice of the word processor, and the
// start of the viewer or word processor on a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/program_starter.h"
#include "core/app_folder.h"
#include "core/settings.h"
#include "core/ui.h"

namespace veltrane {

// The desktop's opener: views answer and index files unless "Viewer=" names
// another program.
extern const char* const kDefaultViewer;
// The name that stands for the program's own viewer ("WordPro=" or "Viewer="):
// the report viewer of the desktop program, which opens results files when no
// word processor is configured.
extern const char* const kBuiltInViewer;

// The seven programs the "could not be located" message lists; only the first
// five are searched (the last two are where the default viewer lives).
const std::vector<std::string>& wordProcessorCandidates();

// Reads AppFolder/CustomS.INI into `custom` (a missing file changes nothing).
// Lines beginning with ":" are inactive. "Message1=" takes the character in
// column 10 ("1" turns diagnostics on); "WordPro=" takes the text from column 9
// up to the first blank or the end of the line, an empty value meaning
// kDefaultViewer; "Viewer=" likewise sets viewerPath; "RESEXT=" is recognised
// and has no effect. The last active line of a key wins.
void readCustomSettings(const AppFolder& folder, CustomSettings& custom);

// The reading of the file's lines, as readCustomSettings does it.
void applyCustomLines(const std::vector<std::string>& lines, CustomSettings& custom);

// Settles custom.wordProcessorPath: kBuiltInViewer when nothing is configured
// or the built-in viewer is; the configured program when that file exists;
// else the first of candidates 1..5 that exists (with the "Correct Path"
// advice); else kBuiltInViewer (with the "Could Not be Located" list).
// `exists` tells whether a program file is there.
void findWordProcessor(CustomSettings& custom, Ui& ui,
                       const std::vector<std::string>& candidates = wordProcessorCandidates(),
                       const std::function<bool(const std::string&)>& exists = {});

// Starts `program` with the one argument `file`, without waiting. A failed
// start shows "Word Processor Not Found or Associated" naming the program.
// Returns whether the program was started.
bool openInViewer(ProgramStarter& starter, Ui& ui, const std::string& program, const std::string& file);
void showViewerFailure(Ui& ui, const std::string& program, const StartFailure& failure);

}  // namespace veltrane
