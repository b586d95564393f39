// Index files and the merge of a version onto the reference, in memory: the
// input is split at record separators (ASCII 30) into the reference index,
// the version's index and the version's answer lines. Checks: every
// reference question is paired once; a reordered line keeps its first 10
// columns and has one column per question; a letter map has one letter per
// option of the version. The whole run over files is fuzz_process.
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_writer.h"
#include "fuzz_support.h"
#include "input/answer_files.h"
#include "input/index_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  auto parts = fuzz::splitParts(std::string(reinterpret_cast<const char*>(data), size), 3);
  parts.resize(3);
  const IndexFileContent reference = parseIndexLines(splitLines(parts[0]));
  const IndexFileContent own = parseIndexLines(splitLines(parts[1]));
  for (const IndexFileContent* c : {&reference, &own})
    if (c->itemLines.size() > static_cast<std::size_t>(kIndexItemLimit)) fuzz::fail("an index over the limit");
  if (reference.overLimit || own.overLimit || reference.itemLines.size() != own.itemLines.size()) return 0;

  const std::vector<QuestionPair> pairs = pairQuestions(reference.itemLines, own.itemLines);
  if (pairs.size() != reference.itemLines.size()) fuzz::fail("a question left unpaired");
  for (const auto& p : pairs) {
    if (optionLetterMap(p.referenceCodes, p.fileCodes).size() != p.fileCodes.size())
      fuzz::fail("a letter map without one letter per option");
  }

  for (const std::string& line : splitLines(parts[2])) {
    const std::string out = reorderLine(line, pairs);
    if (line.empty()) {
      if (!out.empty()) fuzz::fail("an empty line reordered into text");
      continue;
    }
    if (out.size() != 10 + pairs.size()) fuzz::fail("a reordered line without one column per question");
    const std::string id = line.substr(0, 10);
    if (out.compare(0, id.size(), id) != 0) fuzz::fail("a reordered line lost its ID columns");
  }
  return 0;
}
