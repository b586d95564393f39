// Index files and the merge of two versions through them, with the whole
// analysis behind it. Byte 0 chooses the options (fuzz_support.h); the rest
// is split at record separators (ASCII 30) into A.ANS, B.ANS, A.IAI and
// B.IAI. The reference is A.IAI.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto parts = fuzz::splitParts(text, 4);
  parts.resize(4);
  fuzz::ProgramFolder::get().reset({{"ANSWERS/A.ANS", parts[0]},
                                    {"ANSWERS/B.ANS", parts[1]},
                                    {"IAINDEX/A.IAI", parts[2]},
                                    {"IAINDEX/B.IAI", parts[3]}});
  fuzz::runProcess(fuzz::optionsFromByte(data[0]), ProcessRequest{{"A.ANS", "B.ANS"}, "A.IAI"});
  return 0;
}
