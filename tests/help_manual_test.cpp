// The help window's links to the manual: the pages exist in docs/, and the
// manual is found beside an installed window and beside a build folder.
#include <gtest/gtest.h>

#include <string>

#include "app/help_topics.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

TEST(HelpManual, EveryLinkedPageIsInTheSourceTreesDocs) {
  const fs::path docs = fs::path(VELTRANE_TEST_DATA) / "../../docs";
  for (const ManualPage& page : kManualPages)
    EXPECT_TRUE(fs::is_regular_file(docs / page.file)) << page.window << ": " << page.file;
}

TEST(HelpManual, FoundBesideTheInstalledWindowOrTheBuildFolder) {
  struct Case {
    const char* layout;
    const char* docs;           // where the pages are written
    const char* program;        // the window's folder
    bool allPages;
    const char* expected;       // relative to the temporary folder; "" when none
  };
  const Case cases[] = {
      {"installed", "usr/share/doc/veltrane/docs", "usr/lib/veltrane", true, "usr/share/doc/veltrane/docs"},
      {"build folder of the source tree", "src/docs", "src/build", true, "src/docs"},
      {"a page missing", "src/docs", "src/build", false, ""},
      {"no manual", "elsewhere/docs", "src/build", true, ""},
  };
  for (const Case& c : cases) {
    testing::TempFolder tmp;
    fs::create_directories(tmp.path() / c.program);
    for (const ManualPage& page : kManualPages)
      if (c.allPages || std::string(page.file) != "students.md")
        tmp.writeText(std::string(c.docs) + "/" + page.file, "# page\n");
    const fs::path found = manualFolder(tmp.path() / c.program);
    if (*c.expected == '\0')
      EXPECT_TRUE(found.empty()) << c.layout << ": " << found;
    else
      EXPECT_EQ(found, fs::canonical(tmp.path() / c.expected)) << c.layout;
  }
  EXPECT_TRUE(manualFolder({}).empty());
}

}  // namespace
}  // namespace veltrane
