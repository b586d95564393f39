// Names and IDs from teachers' files reach every export as UTF-8: valid UTF-8
// stays as it is, anything else is read as Windows-1252.
#include <gtest/gtest.h>

#include "core/encoding.h"
#include "input/import_readers.h"

namespace veltrane {
namespace {

TEST(TextAsUtf8, KeepsUtf8AndReadsAnythingElseAsWindows1252) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"Ann Lee", "Ann Lee"},
      {"", ""},
      {"M\xC3\xBCller, Jos\xC3\xA9", "M\xC3\xBCller, Jos\xC3\xA9"},               // UTF-8 stays
      {"M\xFCller, Jos\xE9", "M\xC3\xBCller, Jos\xC3\xA9"},                       // Windows-1252
      {"\x80 \x8A\x9F", "\xE2\x82\xAC \xC5\xA0\xC5\xB8"},                         // the 0x80..0x9F block
      {"\xC3\xBC\xFC", "\xC3\x83\xC2\xBC\xC3\xBC"},                               // one bad byte: all of it 1252
      {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},                                       // an overlong form is no UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                           // nor is a surrogate
      {"Zo\xC3", "Zo\xC3\x83"},                                                   // nor a cut sequence
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                                   // 4-byte UTF-8 stays
      {"\x81", "\xEF\xBF\xBD"},                                                   // unassigned in 1252
  };
  for (const auto& c : cases) EXPECT_EQ(textAsUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(TextAsUtf8, AnExportInWindows1252ImportsAsUtf8) {
  const auto read = import::readExport("ID;Q1;Q2\nKEY;A;B\nM\xFCller;A;B\nJos\xE9;B;B\n", "w.csv", std::nullopt,
                                       std::nullopt);
  ASSERT_EQ(read.versions.size(), 1u);
  ASSERT_EQ(read.versions[0].students.size(), 2u);
  EXPECT_EQ(read.versions[0].students[0].id, "M\xC3\xBCller");
  EXPECT_EQ(read.versions[0].students[1].id, "Jos\xC3\xA9");
}

}  // namespace
}  // namespace veltrane
