/*
 * Chooses, and when needed creates, the folder the desktop program works in. menuFolder serves a
 * start from the application menu. offerToCreateFolder serves a folder named on the command line
 * that does not exist yet. Most filesystem checks pass an error_code, so a failing check reads as
 * "not a folder" rather than stopping start-up.
 */
#include "app/menu_folder.h"

namespace veltrane {

namespace fs = std::filesystem;

const char* const kMenuArgument = "--menu";

fs::path menuFolder(const std::string& lastUsed, const fs::path& home) {
  std::error_code ec;
  if (!lastUsed.empty() && fs::is_directory(lastUsed, ec)) return fs::path(lastUsed);
  if (home.empty()) return {};
  const fs::path folder = home / "Veltrane";
  // A creation error is not reported here; the is_directory check that follows decides, so a home
  // that cannot be written to gives an empty path.
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec) ? folder : fs::path();
}

bool offerToCreateFolder(const fs::path& folder, Ui& ui, std::ostream& terminal) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // symlink_status is used so that a dangling link counts as something in the way rather than as a
  // missing folder to create.
  if (fs::exists(fs::symlink_status(folder, ec))) {
    terminal << "veltrane: '" << folder.string() << "' is not a folder\n";
    return false;
  }
  terminal << "veltrane: there is no folder '" << folder.string() << "'; the window asks whether to create it\n";
  if (ui.message("Create Folder?",
                 "There is no folder " + folder.string() + " yet.  Create it as a new program folder?  The practice " +
                     "files of test 206 are laid into it, as into every new program folder.",
                 Icon::Question, Buttons::YesNo, Answer::Yes) != Answer::Yes) {
    terminal << "veltrane: not created; nothing was started\n";
    return false;
  }
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    const std::string why = ec ? ec.message() : "it is not a folder";
    terminal << "veltrane: cannot create '" << folder.string() << "': " << why << "\n";
    ui.message("Folder Not Created", folder.string() + " could not be created: " + why + ".", Icon::Critical);
    return false;
  }
  terminal << "veltrane: created " << folder.string() << "\n";
  return true;
}

}  // namespace veltrane
