/*
 * Finds the files compiled into the program by name in the kShippedFiles table and lays them into
 * a program folder. layFile writes only where nothing of the target's name exists and leaves the
 * writing to replaceFile with a working name. layNewProgramFolder lays each missing practice file
 * and CustomS.INI first, then looks for the practice files again, so the options file it then
 * writes can match what is actually on disk: the shipped text, or a copy with the demonstration
 * switched to None.
 */
#include "app/shipped_options.h"

#include <cstddef>
#include <string>

#include "core/replace_file.h"

namespace veltrane {

extern const ShippedFile kShippedFiles[];
extern const std::size_t kShippedFileCount;

namespace fs = std::filesystem;

namespace {

// Writes `text` as `target` through a hidden working name; whole or not at all.
bool layFile(const fs::path& target, std::string_view text) {
  std::error_code ec;
  // symlink_status does not follow links, so a link at the target, even a broken one, counts as
  // present and is never written through; a failed status read is not known to exist and lets the
  // write go ahead.
  if (fs::exists(fs::symlink_status(target, ec))) return false;
  return static_cast<bool>(replaceFile(target, text, workingNameFor(target)));
}

// The shipped options with the demonstration switched off.
std::string optionsWithoutDemonstration() {
  std::string text(shippedOptionsText());
  // Each swap changes only the first match and leaves the text alone when there is none; the CR LF
  // in the pattern makes it match only at a line start after the first line.
  const auto swap = [&](const std::string& from, const std::string& to) {
    if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  };
  // The order matters: this first comments out the active " Demo1=" line, then the next swap
  // re-activates the first ";Demo1=None" line. If the active line was " Demo1=None" itself, the
  // second swap turns it straight back.
  swap("\r\n Demo1=", "\r\n;Demo1=");
  swap("\r\n;Demo1=None", "\r\n Demo1=None");
  return text;
}

}  // namespace

// A linear scan with an exact, case-sensitive name match; the first entry of that name wins.
std::string_view shippedFileText(std::string_view name) {
  for (std::size_t i = 0; i < kShippedFileCount; ++i)
    if (name == kShippedFiles[i].name)
      return {reinterpret_cast<const char*>(kShippedFiles[i].bytes), kShippedFiles[i].size};
  return {};
}

std::string_view shippedOptionsText() { return shippedFileText("PXOpt.INI"); }

const std::vector<std::string_view>& practiceFileNames() {
  static const std::vector<std::string_view> names = {"206A.ANS", "206B.ANS", "206A.IAI",
                                                      "206B.IAI", "206A.TXT", "206B.TXT"};
  return names;
}

bool layShippedOptions(const AppFolder& folder) { return layFile(folder.optionsFile(), shippedOptionsText()); }

bool layNewProgramFolder(const AppFolder& folder) {
  bool practiceThere = true;
  for (std::string_view name : practiceFileNames()) {
    const std::string n(name);
    // Laid only when no file of that name exists in any case. The result of layFile is ignored,
    // because the search below decides.
    if (findNoCase(folder.root(), n).empty()) layFile(folder.file(n), shippedFileText(name));
    std::error_code ec;
    // Searches again after the write, since layFile may have refused or failed; only a regular
    // file counts.
    const fs::path there = findNoCase(folder.root(), n);
    practiceThere = practiceThere && !there.empty() && fs::is_regular_file(there, ec);
  }
  // The site file is laid whatever became of the practice files.
  if (findNoCase(folder.root(), "CustomS.INI").empty()) layFile(folder.siteFile(), shippedFileText("CustomS.INI"));
  if (practiceThere)
    layShippedOptions(folder);
  else
    layFile(folder.optionsFile(), optionsWithoutDemonstration());
  return practiceThere;
}

}  // namespace veltrane
