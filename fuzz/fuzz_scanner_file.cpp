// Scanner files through the converter's conversion: any text gives either
// a ConvertError or answer-file lines that read back as one key line, one
// weight line and one student per STUDENT record, all of the key's length.
#include "input/answer_files.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "scanner_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  try {
    lines = scanner::convertLines(text, "SCANNER/F.TXT");
  } catch (const scanner::ConvertError& e) {
    if (e.text.rfind("SCANNER/F.TXT", 0) != 0) fuzz::fail("an error without the file's name: " + e.text);
    return 0;
  }
  if (lines.size() < 2) fuzz::fail("no key and weight line");
  std::string notes;
  const AnswerFileContent c = readAnswerLines(lines, true, NotesRule::TakeAll, notes);
  if (c.keyLine != lines[0] || c.weightLine != lines[1]) fuzz::fail("key or weight line not read back");
  if (c.students.size() != lines.size() - 2 && !c.overLimit) fuzz::fail("a student line was not read back");
  for (const auto& l : lines)
    if (l.size() != lines[0].size()) fuzz::fail("lines of different lengths");
  return 0;
}
