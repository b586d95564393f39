#pragma once

namespace veltrane {

// "The program ends": thrown by any step, caught only by main() and the Qt
// application. Files are closed by their owners on the way out.
struct ProgramEnd {
  // Exit status: 0 normal end, 1 a run ended on bad input.
  int code = 1;
};

}  // namespace veltrane
