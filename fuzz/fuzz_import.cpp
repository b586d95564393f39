// The import readers and the answer-file planning: any export (and key file,
// split at byte 0x1E; byte 0 picks the format or the detection) gives either
// an ImportError naming one of the two files, or answer files that read back
// as one key line, one weight line and one student per imported row, every
// line of the key's length and every ID used once.
#include <set>

#include "core/text.h"
#include "fuzz_support.h"
#include "input/import_answer_file.h"
#include "input/answer_files.h"

namespace {

using namespace veltrane;

std::vector<std::string> splitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) veltrane::fuzz::fail("a file not ended by CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void checkError(const import::ImportError& e) {
  if (e.text.rfind("export.csv", 0) != 0 && e.text.rfind("key.txt", 0) != 0)
    veltrane::fuzz::fail("an error without the file's name: " + e.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto split = input.find('\x1E');
  const std::string exportText = input.substr(0, split);
  std::optional<import::ImportFormat> format;
  if (data[0] % 7 < 6) format = static_cast<import::ImportFormat>(data[0] % 7);

  import::ImportPlan plan;
  std::size_t rows = 0;
  try {
    std::optional<import::SeparateKey> key;
    if (split != std::string::npos) key = import::readSeparateKey(input.substr(split + 1), "key.txt");
    const import::ImportedClass imported = import::readExport(exportText, "export.csv", format, key);
    for (const auto& v : imported.versions) {
      rows += v.students.size();
      for (char k : v.key)
        if (k < 'A' || k >= import::kSeveralMarks) veltrane::fuzz::fail("a key letter outside A..Y");
    }
    plan = import::planImport(imported, "export", "export.csv");
  } catch (const import::ImportError& e) {
    checkError(e);
    return 0;
  }

  std::set<std::string> ids;
  std::size_t students = 0;
  for (std::size_t f = 0; f < plan.answerFiles.size(); ++f) {
    const std::vector<std::string> lines = splitCrLf(plan.files[f].content);
    if (lines.size() < 2) veltrane::fuzz::fail("no key and weight line");
    std::string notes;
    const AnswerFileContent c = readAnswerLines(lines, true, NotesRule::TakeAll, notes);
    if (c.keyLine != lines[0] || c.weightLine != lines[1]) veltrane::fuzz::fail("key or weight line not read back");
    if (!notes.empty()) veltrane::fuzz::fail("a line read as the end of the data part");
    if (c.students.size() != lines.size() - 2 && !c.overLimit) veltrane::fuzz::fail("a student line was not read back");
    for (std::size_t i = 2; i < lines.size(); ++i) {
      if (lines[i].size() != lines[0].size()) veltrane::fuzz::fail("a student line not of the key's length");
      if (!ids.insert(lines[i].substr(0, 9)).second) veltrane::fuzz::fail("an ID used twice: " + lines[i].substr(0, 9));
    }
    students += lines.size() - 2;
  }
  if (students != rows) veltrane::fuzz::fail("students lost or added");
  return 0;
}
