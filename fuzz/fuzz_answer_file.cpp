// Answer files through the whole analysis: intake, key preparation, the six
// stages and the report. Byte 0 chooses the options (fuzz_support.h) and,
// with its top bit, a run of two versions without index files: the rest of
// the input is then split at the first record separator (ASCII 30).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size < 1) return 0;
  const std::uint8_t config = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::map<std::string, std::string> files;
  ProcessRequest request;
  if (config & 128) {
    const auto parts = fuzz::splitParts(text, 2);
    files["ANSWERS/A.ANS"] = parts[0];
    files["ANSWERS/B.ANS"] = parts.size() > 1 ? parts[1] : std::string();
    request.answerFiles = {"A.ANS", "B.ANS"};
  } else {
    files["ANSWERS/A.ANS"] = text;
    request.answerFiles = {"A.ANS"};
  }
  fuzz::ProgramFolder::get().reset(files);
  fuzz::runProcess(fuzz::optionsFromByte(config), request);
  return 0;
}
