// Answer-file intake: turns the chosen answer files into the merged
// answerLines of the run. Three variants, chosen by run.analysisKind.
#pragma once

#include <filesystem>
#include <vector>

#include "core/context.h"

namespace veltrane {

// One answer file, taken line for line. Ends the program (ProgramEnd) after
// its message when the file holds more than 200 students.
void intakeSingleVersion(Context& ctx);
// Several answer files whose questions stand in the same order; their
// student lines are concatenated and each student keeps its file's key.
void intakeVersionsWithoutIndex(Context& ctx);
// Several answer files merged through their index files onto the reference's
// question order and option letters.
void intakeVersionsWithIndex(Context& ctx);
// As above, with answer file v read from answerPaths[v - 1] (any folder)
// rather than from ANSWERS; run.answerFiles becomes their file names, so each
// one's index file is still <name>.IAI in the index folder.
void intakeVersionsWithIndex(Context& ctx, const std::vector<std::filesystem::path>& answerPaths);

// The folder index files are read from: run.referenceFolder when set, else
// AppFolder/IAINDEX.
std::filesystem::path indexFolder(const Context& ctx);

}  // namespace veltrane
