/*
 * Builds what the main window's three lists and their labels show: two name filters for answer
 * files, a sorted list of a folder's visible regular files, the first answer file whose index
 * companion exists, and a size-and-time text for one file. copyFileWhole copies through a working
 * name, so the target is replaced whole or not at all. The functions share no state, and each call
 * reads the file system afresh.
 */
#include "app/file_lists.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "core/text_writer.h"
#include "core/app_folder.h"
#include "core/replace_file.h"
#include "core/text.h"

namespace veltrane {

namespace fs = std::filesystem;

// The match can fall anywhere in the name, so "x.ansi" and "a.ANS.bak" both pass;
// hasAnswerExtension below needs the name to end in ".ANS".
bool matchesAnswerPattern(const std::string& name) { return toUpper(name).find(".ANS") != std::string::npos; }

bool hasAnswerExtension(const std::string& name) { return endsWith(toUpper(name), ".ANS"); }

std::vector<std::string> listFiles(const std::filesystem::path& folder, bool (*keep)(const std::string&)) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors go to error codes rather than exceptions: a folder that cannot be opened gives an empty
  // list, and a failed step part-way through ends the walk with the names gathered so far.
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return names;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code fileEc;
    // An entry whose type cannot be read counts as not regular and is skipped.
    if (!it->is_regular_file(fileEc)) continue;
    std::string name = it->path().filename().string();
    if (startsWith(name, ".")) continue;
    if (keep && !keep(name)) continue;
    names.push_back(std::move(name));
  }
  // Upper-cased names are compared first, and byte order decides only between names that differ in
  // case alone, so the order stays fixed: "A.ANS" sorts before "a.ANS".
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = toUpper(a), ub = toUpper(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

std::optional<std::string> firstIndexName(const std::vector<std::string>& answerFiles,
                                          const std::filesystem::path& indexFolder) {
  for (const auto& name : answerFiles) {
    // Answer files are tried in list order, and the first whose companion exists in the index
    // folder, in any case, wins even when later files have one too.
    const std::string indexName = companionName(name, "iai");
    if (!findNoCase(indexFolder, indexName).empty()) return indexName;
  }
  return std::nullopt;
}

std::optional<std::string> fileInfoText(const std::filesystem::path& file) {
  struct stat st {};
  // stat follows links, so a link to a regular file gives that file's size and time; a failed call
  // or any other kind of file gives nullopt.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::tm tm{};
  const std::time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  // Converts to a 12-hour clock: hour 0 shows as 12 AM, hour 12 as 12 PM and hour 13 as 1 PM.
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  char when[64];
  // The month comes from the 0-based tm_mon plus one, and the year keeps its last two digits,
  // zero-padded.
  std::snprintf(when, sizeof when, "%d/%d/%02d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, hour,
                tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return numText(static_cast<long>(st.st_size)) + "  " + when;
}

// Copies `from` to `to` through a hidden working name beside `to`, checks that
// the copy has the source's size and only then renames it over `to`. A file
// already at `to` is replaced whole or not at all. Returns why it failed.
std::optional<std::string> copyFileWhole(const fs::path& from, const fs::path& to) {
  const fs::path part = workingNameFor(to);
  std::error_code ec;
  // Each failure after the copy starts removes the working file, so no partial copy is left beside
  // `to`; an error from that removal is ignored, so the first reason is the one returned.
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    std::error_code ignored;
    fs::remove(part, ignored);
    return why;
  };
  fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(ec.message());
  const auto wanted = fs::file_size(from, ec);
  if (ec) return fail(ec.message());
  const auto written = fs::file_size(part, ec);
  if (ec) return fail(ec.message());
  // A size mismatch counts as failure even when copy_file reported none, and `to` is left as it
  // was.
  if (written != wanted)
    return fail("the copy holds " + std::to_string(written) + " of " + std::to_string(wanted) + " bytes");
  // The rename is the only step that touches `to`, so every earlier failure leaves any existing
  // file there intact.
  fs::rename(part, to, ec);
  if (ec) return fail(ec.message());
  return std::nullopt;
}

}  // namespace veltrane
