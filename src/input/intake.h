// Answer-file intake: turns the chosen answer files into the merged
// answerLines of the run. Three variants, chosen by run.analysisKind.
#pragma once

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

// The folder index files are read from: run.referenceFolder when set, else
// AppFolder/IAINDEX.
std::filesystem::path indexFolder(const Context& ctx);

}  // namespace veltrane
