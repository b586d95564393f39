// The grade key (GradeKey of PXOpt.INI) in both Optimize modes: parsed and
// labelled alone, then used by a whole run over a fixed class. Byte 0
// chooses the options (fuzz_support.h); the rest is the key's text.
#include "fuzz_support.h"
#include "analysis/grades.h"

namespace {

// Twelve students of a ten-question test, every score from 0 to 100%.
const char* const kClass =
    "S01       ABCDABCDAB\r\nS02       ABCDABCDAA\r\nS03       ABCDABCDCC\r\nS04       ABCDABCBBB\r\n"
    "S05       ABCDABAAAA\r\nS06       ABCDA DDDDD\r\nS07       ABCDDDDDDD\r\nS08       ABCCCCCCCC\r\n"
    "S09       ABBBBBBBBB\r\nS10       AAAAAAAAAA\r\nS11       DDDDDDDDDD\r\nS12       CCDD  BBAA\r\n"
    "999000111 ABCDABCDAB\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  GradeKey key;
  if (!parseGradeKey(text, key)) {
    for (int row = 0; row < kGradeLineCount; ++row)
      if (gradeLabel(key, row).size() != 19) fuzz::fail("a grade label is not 19 characters");
  }

  fuzz::ProgramFolder::get().reset({{"ANSWERS/G.ANS", kClass}});
  OptionSettings options = fuzz::optionsFromByte(data[0]);
  options.gradeKey = text;
  fuzz::runProcess(options, ProcessRequest{{"G.ANS"}, ""});
  return 0;
}
