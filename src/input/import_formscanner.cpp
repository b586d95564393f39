// Semicolon-separated scans: "File name" first, then the questions (written
// in name order by some versions: q1;q10;q11;...;q2), several marks joined
// by "|"; the key comes apart.
#include "input/import_table.h"

#include "core/text.h"

namespace veltrane::import {

ImportedClass readFormScanner(std::string_view text, const std::string& shownName,
                              const std::optional<SeparateKey>& key) {
  const Table t = tableOf(text, shownName, ';');
  const int fileCol = t.requireColumn("File name");
  return readKeyedSheet(t, ImportFormat::FormScanner, fileCol + 1, fileCol, key, '|');
}

}  // namespace veltrane::import
