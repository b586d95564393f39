// The desktop trash of the freedesktop.org layout: $XDG_DATA_HOME/Trash
// (default ~/.local/share/Trash) with files/ and info/, created when missing.
// Toolkit-free, so every front end trashes alike.
#pragma once

#include <filesystem>
#include <string>

namespace veltrane {

// Where the home trash is: $XDG_DATA_HOME/Trash when that variable holds an
// absolute path, else $HOME/.local/share/Trash; empty when neither is known
// (a trash is then never made, least of all under the working folder).
std::filesystem::path homeTrash();

// Moves `file` into `trash` (files/<name>, with info/<name>.trashinfo telling
// where it came from and when) so the file manager can put it back. A name
// already in the trash gets " 2", " 3" ... before its extension. Returns false,
// the file untouched, when it cannot be trashed.
bool moveToTrash(const std::filesystem::path& file, const std::filesystem::path& trash = homeTrash());

}  // namespace veltrane
