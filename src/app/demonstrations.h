// The demonstrations with practice test 206, started from the start-up
// sequence of the desktop program.
#pragma once

namespace veltrane {

class Desktop;

// After the converter has started the program again ("QWAbshl7"): the message
// about the converted scanner files in the message area.
void showAfterConversionMessage(Desktop& desktop);

// At a start with demoMode 1..4: moves the process folders' files aside into
// VTNTEMP, copies the demonstration files in and writes the instructions.
// May end the program (ProgramEnd) when the user cancels.
void setUpDemonstration(Desktop& desktop);

}  // namespace veltrane

namespace veltrane {

// Load Ans in the scanner-file demonstrations (demoMode 2 and 4): starts the
// converter in AppFolder with "QWAbshl7" and ends this program, which the
// converter starts again once the scanner files are answer files.
void startConverter(Desktop& desktop);

}  // namespace veltrane
