/*
 * Moves one file that is not a folder into a trash folder of the freedesktop.org layout and writes
 * a .trashinfo record beside it so a file manager can restore it. homeTrash picks the trash root
 * from the environment. moveToTrash builds the info text once, then tries names in turn: each name
 * is first claimed by creating its info file exclusively, and only then is the file moved into
 * files/. When the move fails, the claimed info file and any partial copy are removed again.
 */
#include "core/trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/text.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

// A path as the trash info file writes it: bytes outside the unreserved set
// and "/" percent-encoded.
std::string encodedPath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
        b == '.' || b == '~' || b == '/') {
      out += ch;
    } else {
      out += '%';
      // Each byte becomes two hex digits, high nibble first: a blank (0x20) gives "%20".
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

std::string deletionDate() { return localTimeText("%Y-%m-%dT%H:%M:%S"); }

// Creates `file` only when it does not exist yet and writes `text` into it:
// the info file claims its name in the trash.
bool createNew(const fs::path& file, const std::string& text) {
  // O_EXCL makes the open fail with EEXIST when an info file of this name already exists, which
  // moveToTrash takes as a sign to try the next name.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (written && closed) return true;
  ::unlink(file.c_str());
  return false;
}

bool makeOwnerOnly(const fs::path& dir) {
  std::error_code ec;
  // A folder that already exists keeps its permissions; only folders created here are set to
  // owner-only.
  if (fs::is_directory(dir, ec)) return true;
  if (!fs::create_directories(dir, ec)) return false;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  return !ec;
}

}  // namespace

fs::path homeTrash() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, and HOME is tried instead.
  if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Trash";
  const char* home = std::getenv("HOME");
  if (home && fs::path(home).is_absolute()) return fs::path(home) / ".local/share/Trash";
  return {};
}

bool moveToTrash(const fs::path& file, const fs::path& trash) {
  std::error_code ec;
  if (trash.empty() || !trash.is_absolute()) return false;
  const fs::path source = fs::absolute(file, ec);
  // symlink_status does not follow links, so a symbolic link is trashed as a link, and a link
  // pointing to a folder passes this test.
  if (ec || !fs::exists(fs::symlink_status(source, ec)) || fs::is_directory(fs::symlink_status(source, ec))) return false;
  if (!makeOwnerOnly(trash) || !makeOwnerOnly(trash / "files") || !makeOwnerOnly(trash / "info")) return false;

  const std::string info =
      "[Trash Info]\nPath=" + encodedPath(source.lexically_normal().string()) + "\nDeletionDate=" + deletionDate() + "\n";
  const std::string stem = source.stem().string();
  const std::string extension = source.extension().string();
  for (int n = 1; n < 10000; ++n) {
    // For "notes.txt" the names tried are "notes.txt", then "notes 2.txt", "notes 3.txt" and so
    // on, up to "notes 9999.txt".
    const std::string name = n == 1 ? source.filename().string() : stem + " " + std::to_string(n) + extension;
    const fs::path infoFile = trash / "info" / (name + ".trashinfo");
    const fs::path target = trash / "files" / name;
    // A name already used in files/ is skipped even when it has no info file.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    if (!createNew(infoFile, info)) {
      if (errno == EEXIST) continue;
      return false;
    }
    // rename fails with EXDEV when the file and the trash are on different file systems.
    if (std::rename(source.c_str(), target.c_str()) == 0) return true;
    // Another file system: copy, then remove the original once the copy is whole.
    if (errno == EXDEV && fs::copy_file(source, target, fs::copy_options::none, ec) && fs::remove(source, ec))
      return true;
    // The copy, if any, and the claimed info file are removed; the original stays where it was.
    fs::remove(target, ec);
    fs::remove(infoFile, ec);
    return false;
  }
  // Every one of the 9999 names was taken.
  return false;
}

}  // namespace veltrane
