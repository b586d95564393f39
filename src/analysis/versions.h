// The version of the answer key a student line is scored with.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

namespace veltrane {

// With several lettered versions (versionCount >= 2) the letter at the end of
// the student line names the version (A = 1); a single version is 1. 0 when
// the letter names none of the versions 1 .. versionKeyCount.
inline int versionOfLine(std::string_view line, int versionCount, int versionKeyCount) {
  if (versionCount < 2) return 1;
  if (line.empty()) return 0;
  const int version = static_cast<unsigned char>(line.back()) - 64;
  return version >= 1 && version <= versionKeyCount ? version : 0;
}

// The key line of a versionKeys entry: the entry behind its four-character
// count field, so that the key's column c is the entry's column c + 4.
inline std::string keyLineOfEntry(const std::string& entry) { return midToEnd(entry, 5); }

}  // namespace veltrane
