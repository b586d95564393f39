// `veltrane-desktop`: the window. `veltrane` starts it (exec) when no headless
// command is asked for, so that scripts never load the GUI libraries.
#include <filesystem>
#include <iostream>
#include <string>

namespace veltrane {
int runDesktop(int argc, char** argv, const std::filesystem::path& folder);
}

int main(int argc, char** argv) {
  std::filesystem::path folder = std::filesystem::current_path();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else if (arg != "QWAbshl7" && arg != "--menu") {  // --menu: run_desktop.cpp picks the folder
      std::cerr << "veltrane: unknown argument '" << arg << "'\nTry 'veltrane --help'.\n";
      return 2;
    }
  }
  return veltrane::runDesktop(argc, argv, folder);
}
