// Seam: filled by the demonstrations work. startConverter already does the
// start and the end of the program; its failure message may change.
#include "app/demonstrations.h"

#include "app/desktop.h"
#include "analysis/text_writer.h"
#include "core/program_end.h"
#include "core/text.h"

namespace veltrane {

void showAfterConversionMessage(Desktop&) {}
void setUpDemonstration(Desktop&) {}

void startConverter(Desktop& desktop) {
  const std::string program = desktop.folder().file(kConverterProgram).string();
  const auto failure = desktop.starter().start({program, kRestartArgument});
  if (!failure) throw ProgramEnd{0};
  desktop.ui().message("Converter Not Found",
                       "Error " + numText(failure->number) + "  " + failure->description + kCrLf + kCrLf +
                           "Attempting to start the scanner-file converter " + program,
                       Icon::Critical);
}

}  // namespace veltrane
