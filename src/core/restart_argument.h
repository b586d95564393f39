// The argument with which the scanner-file converter starts the program
// again after it has made answer files (and with which the program starts it).
#pragma once

namespace veltrane {

inline constexpr const char* kRestartArgument = "QWAbshl7";

}  // namespace veltrane
