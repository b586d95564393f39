// The Moodle XML reader (categories, tags, base64 files, fractions). Any
// file is refused naming it, or gives questions the bank can store whose
// exports read back as the same questions.
#include <cstdint>

#include "question_file_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltrane::fuzz::checkText(std::string(reinterpret_cast<const char*>(data), size), veltrane::bank::QuestionFormat::MoodleXml, "in.xml");
  return 0;
}
