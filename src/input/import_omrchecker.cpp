// OMR results: file_id, input_path, output_path, score, then the
// template's fields (Roll, q1 ...); the key comes apart.
#include "input/import_table.h"

#include <algorithm>

#include "core/text.h"

namespace veltrane::import {

ImportedClass readOmrChecker(std::string_view text, const std::string& shownName,
                             const std::optional<SeparateKey>& key) {
  const Table t = tableOf(text, shownName, guessDelimiter(text));
  const int fileCol = t.requireColumn("file_id");
  const int score = t.requireColumn("score");
  return readKeyedSheet(t, ImportFormat::OmrChecker, std::max(fileCol, score) + 1, fileCol, key, '\0');
}

}  // namespace veltrane::import
