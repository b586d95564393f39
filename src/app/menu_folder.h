// Where the desktop program works when it is started from the application
// menu ("veltrane --menu", the Exec line of its .desktop file) rather than
// from a terminal in a program folder.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "core/ui.h"

namespace veltrane {

extern const char* const kMenuArgument;  // "--menu"

// The folder used last when it is still a folder; otherwise `home`/Veltrane,
// made when missing (start-up then lays the practice files into it, as into
// every new program folder). Empty when neither can be had.
std::filesystem::path menuFolder(const std::string& lastUsed, const std::filesystem::path& home);

// "veltrane --folder DIR" with no DIR yet: asks "Create Folder?" (Yes by
// default) and on Yes makes it with its parents, so that start-up lays the
// practice files into it as into ~/Veltrane on the menu's first start. Each
// step is one line on `terminal` (the window may open behind the terminal).
// Returns whether `folder` is a folder afterwards; a path that exists but is
// no folder is not offered and gives false.
bool offerToCreateFolder(const std::filesystem::path& folder, Ui& ui, std::ostream& terminal);

}  // namespace veltrane
