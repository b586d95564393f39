// The version of the answer key a student line is scored with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/scoring_rule.h"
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

// The plain rule of the run's keys, before any decision: versionKeys entries
// 1.. (count field + key line), item columns 11 .. lastColumn.
inline ScoringRule ruleOfVersionKeys(const std::vector<std::string>& versionKeys, int lastColumn) {
  const int items = lastColumn - 10;
  std::vector<std::string> keys;
  for (std::size_t v = 1; v < versionKeys.size(); ++v) keys.push_back(mid(keyLineOfEntry(versionKeys[v]), 11, items));
  return ScoringRule(keys, items);
}

}  // namespace veltrane
