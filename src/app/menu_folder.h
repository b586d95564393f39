// Where the desktop program works when it is started from the application
// menu ("veltrane --menu", the Exec line of its .desktop file) rather than
// from a terminal in a program folder.
#pragma once

#include <filesystem>
#include <string>

namespace veltrane {

extern const char* const kMenuArgument;  // "--menu"

// The folder used last when it is still a folder; otherwise `home`/Veltrane,
// made when missing (start-up then lays the practice files into it, as into
// every new program folder). Empty when neither can be had.
std::filesystem::path menuFolder(const std::string& lastUsed, const std::filesystem::path& home);

}  // namespace veltrane
