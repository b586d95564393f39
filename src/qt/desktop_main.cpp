// `veltrane-desktop`: the window. `veltrane` starts it (exec) when no headless
// command is asked for, so that scripts never load the GUI libraries.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace veltrane {
int runDesktop(int argc, char** argv, const std::filesystem::path& folder,
               const std::vector<std::filesystem::path>& filesToBringIn);
}

int main(int argc, char** argv) {
  std::filesystem::path folder = std::filesystem::current_path();
  // Answer and index files given on the command line (a file manager's "Open
  // with") are brought into the folder as if dropped on the window.
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else if (arg.rfind("--", 0) == 0 && arg != "--menu") {  // --menu: run_desktop.cpp picks the folder
      std::cerr << "veltrane: unknown option '" << arg << "'\nTry 'veltrane --help'.\n";
      return 2;
    } else if (arg != "QWAbshl7" && arg != "--menu") {
      files.push_back(std::filesystem::absolute(arg));
    }
  }
  return veltrane::runDesktop(argc, argv, folder, files);
}
