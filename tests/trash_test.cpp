// Delete's trash is the home trash of the freedesktop.org layout, created when
// missing, and never a folder under the working folder.
#include "core/trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "temp_folder.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Trash, HomeTrashFollowsXdgDataHomeElseHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    fs::path trash;
  };
  const std::vector<Case> cases = {
      {std::string("/x/data"), std::string("/h"), "/x/data/Trash"},
      {std::nullopt, std::string("/h"), "/h/.local/share/Trash"},
      {std::string(""), std::string("/h"), "/h/.local/share/Trash"},
      {std::string("data"), std::string("/h"), "/h/.local/share/Trash"},  // a relative path is ignored
      {std::nullopt, std::nullopt, ""},
      {std::string("data"), std::string("rel"), ""},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(homeTrash(), c.trash) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

// A fresh account: no ~/.local/share at all. The trash is made there, the
// working folder gets nothing, and a second file of the same name is kept too.
TEST(Trash, MadeWhenMissingAndNeverInTheWorkingFolder) {
  testing::TempFolder dir;
  dir.writeText("work/RESULTS/OptRel.txt", "first");
  fs::create_directories(dir.path() / "home");
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", (dir.path() / "home").string());
  const fs::path before = fs::current_path();
  fs::current_path(dir.path() / "work");

  const fs::path trash = dir.path() / "home/.local/share/Trash";
  EXPECT_TRUE(moveToTrash("RESULTS/OptRel.txt"));
  dir.writeText("work/RESULTS/OptRel.txt", "second");
  EXPECT_TRUE(moveToTrash(dir.path() / "work/RESULTS/OptRel.txt"));
  fs::current_path(before);

  EXPECT_FALSE(fs::exists(dir.path() / "work/RESULTS/OptRel.txt"));
  EXPECT_EQ(dir.readText("home/.local/share/Trash/files/OptRel.txt"), "first");
  EXPECT_EQ(dir.readText("home/.local/share/Trash/files/OptRel 2.txt"), "second");
  const std::string info = dir.readText("home/.local/share/Trash/info/OptRel.txt.trashinfo");
  EXPECT_EQ(info.substr(0, info.find("DeletionDate=")),
            "[Trash Info]\nPath=" + (dir.path() / "work/RESULTS/OptRel.txt").string() + "\n");
  EXPECT_TRUE(fs::exists(trash / "info/OptRel 2.txt.trashinfo"));
  EXPECT_EQ((fs::status(trash).permissions() & fs::perms::all), fs::perms::owner_all);
  // Only RESULTS remains in the working folder.
  std::vector<std::string> workEntries;
  for (const auto& e : fs::directory_iterator(dir.path() / "work")) workEntries.push_back(e.path().filename().string());
  EXPECT_EQ(workEntries, std::vector<std::string>{"RESULTS"});
}

TEST(Trash, PathIsPercentEncodedAndAFileThatCannotGoStays) {
  testing::TempFolder dir;
  dir.writeText("a b%/R\xC3\xA9sum\xC3\xA9.txt", "x");
  ASSERT_TRUE(moveToTrash(dir.path() / "a b%/R\xC3\xA9sum\xC3\xA9.txt", dir.path() / "T"));
  const std::string info = dir.readText("T/info/R\xC3\xA9sum\xC3\xA9.txt.trashinfo");
  EXPECT_NE(info.find("\nPath=" + dir.path().string() + "/a%20b%25/R%C3%A9sum%C3%A9.txt\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

  // No trash known, or a file that is not there: nothing moves, nothing is made.
  dir.writeText("kept.txt", "kept");
  EXPECT_FALSE(moveToTrash(dir.path() / "kept.txt", fs::path()));
  EXPECT_FALSE(moveToTrash(dir.path() / "missing.txt", dir.path() / "T"));
  EXPECT_EQ(dir.readText("kept.txt"), "kept");
}

}  // namespace
}  // namespace veltrane
