// QTI: byte 0 picks an assessment document (even) or a whole package read
// from a zip file (odd). Any input is refused naming it, or gives questions
// the bank can store whose exports read back as the same questions.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "question_file_checks.h"

namespace {

// One zip file per fuzzing process, rewritten for every input.
const std::filesystem::path& zipPath() {
  static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                            ("veltrane-fuzz-qti-" + std::to_string(::getpid()) + ".zip");
  return path;
}

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ec;
    std::filesystem::remove(zipPath(), ec);
  }
} removeAtExit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    fuzz::checkText(bytes, bank::QuestionFormat::Qti, "in.xml");
    return 0;
  }
  {
    std::ofstream out(zipPath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  bank::PackageLimits limits;
  limits.entryBytes = 1 << 20;
  limits.totalBytes = 4 << 20;
  bank::QuestionFile f;
  try {
    f = bank::readQuestionFile(zipPath(), "in.zip", limits);
  } catch (const bank::BankError& e) {
    fuzz::checkRefusal(e, "in.zip");
    return 0;
  }
  fuzz::checkAccepted(f);
  return 0;
}
