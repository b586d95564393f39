/*
 * These tests check how the two path dialogs turn a typed folder into a normalized entry ending in
 * a slash, copy matching files into the app folder's ANSWERS or IAINDEX, and report what they did.
 * AnswerPathDialog copies `*.ANS` files whichever their case, returns how many it copied, and
 * stores the normalized entry in ShellState. ReferencePathDialog looks for the first index file
 * named after an entry of box1, copies it, rewrites box2 and stores the folder in AnalysisRun.
 * Because ShellState and AnalysisRun outlive a dialog, a second dialog offers the folder the first
 * one used.
 */
#include "app/path_dialogs.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

class PathDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // ANSWERS and IAINDEX exist before each test, so the dialogs always have a target folder to
    // copy into.
    fs::create_directories(folder.answers());
    fs::create_directories(folder.iaindex());
  }
  std::string root() const { return folder.text(); }

  TempFolder tmp;
  // This is declared after tmp, so tmp is already built when tmp.path() is read here.
  AppFolder folder{tmp.path()};
  ScriptedUi ui;
  ShellState shell;
  AnalysisRun run;
};

TEST(FolderEntry, DropsBlanksAtTheRightAndEndsWithSlash) {
  EXPECT_EQ(folderEntry("/media/usb/ANSWERS"), "/media/usb/ANSWERS/");
  EXPECT_EQ(folderEntry("/media/usb/ANSWERS/  "), "/media/usb/ANSWERS/");
  // Trailing blanks are dropped before the slash is added, so no blank is left inside the entry.
  EXPECT_EQ(folderEntry("/media/usb  "), "/media/usb/");
}

TEST_F(PathDialogTest, LoadAnsCopiesAnswerFilesAndOffersTheFolderAgain) {
  tmp.writeText("floppy/206A.ANS", "a");
  tmp.writeText("floppy/test1.ans", "b");
  tmp.writeText("floppy/notes.txt", "c");
  tmp.writeText("floppy/206A.ANSX", "d");  // not "*.ANS"
  tmp.writeText("ANSWERS/206A.ANS", "old");

  AnswerPathDialog first(folder, shell, ui);
  EXPECT_EQ(first.initialEntry(), root() + "/ANSWERS");
  // Only two of the four files qualify: the match ignores case (test1.ans counts) but needs the
  // exact extension (.ANSX does not count).
  EXPECT_EQ(first.ok(root() + "/floppy"), 2);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(tmp.readText("ANSWERS/206A.ANS"), "a") << "a file of the same name is replaced";
  EXPECT_EQ(tmp.readText("ANSWERS/test1.ans"), "b");
  EXPECT_FALSE(tmp.exists("ANSWERS/notes.txt"));
  EXPECT_FALSE(tmp.exists("ANSWERS/206A.ANSX"));

  AnswerPathDialog second(folder, shell, ui);
  // The entry offered next is the normalized source folder kept in shell, not the ANSWERS default.
  EXPECT_EQ(second.initialEntry(), root() + "/floppy/");
}

TEST_F(PathDialogTest, LoadAnsTakesARelativeFolderBelowAppFolder) {
  tmp.writeText("incoming/x.ANS", "x");
  AnswerPathDialog d(folder, shell, ui);
  // A relative entry is resolved against the app folder, giving root()/incoming/.
  EXPECT_EQ(d.ok("incoming"), 1);
  EXPECT_EQ(shell.answerSourceFolder, root() + "/incoming/");
}

TEST_F(PathDialogTest, LoadAnsWithMissingFolderSaysSoAndKeepsTheEntry) {
  AnswerPathDialog d(folder, shell, ui);
  EXPECT_EQ(d.ok(root() + "/nowhere"), 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "No Answer Files (.ANS) Found");
  EXPECT_EQ(ui.messages[0].text,
            "Path or folder was not found.  Please try again.  "
            "Use the file manager to find the correct path and/or folder.");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  // A failed lookup still stores the normalized entry, so the next dialog offers it again.
  EXPECT_EQ(shell.answerSourceFolder, root() + "/nowhere/");
}

TEST_F(PathDialogTest, LoadAnsFromAFolderWithoutAnswerFilesCopiesNothingSilently) {
  tmp.writeText("empty/readme.txt", "r");
  AnswerPathDialog d(folder, shell, ui);
  EXPECT_EQ(d.ok(root() + "/empty/"), 0);
  EXPECT_TRUE(ui.messages.empty());
}

// The default entry is ANSWERS itself: OK must not copy a file onto itself.
TEST_F(PathDialogTest, LoadAnsFromAnswersItselfLeavesFilesIntact) {
  tmp.writeText("ANSWERS/206A.ANS", "999000111 ABCDE\r\n");
  AnswerPathDialog d(folder, shell, ui);
  // Copying from ANSWERS onto itself counts nothing and returns 0.
  EXPECT_EQ(d.ok(d.initialEntry()), 0);
  EXPECT_EQ(tmp.readText("ANSWERS/206A.ANS"), "999000111 ABCDE\r\n");
}

TEST_F(PathDialogTest, LoadRefFindsTheFirstMatchingIndexFileAndCopiesIt) {
  tmp.writeText("disk/206B.IAI", "index b");
  const std::vector<std::string> box1 = {"206A.ANS", "206B.ANS"};
  std::vector<std::string> box2 = {"none", "old.iai"};
  ReferencePathDialog d(folder, run, box1, box2, ui);
  EXPECT_EQ(d.initialEntry(), root() + "/IAINDEX/");
  // Of box1, only 206B has an index file in disk, so it is the first match; box2 keeps "none" and
  // old.iai is replaced by 206B.iai.
  EXPECT_TRUE(d.ok(root() + "/disk"));
  EXPECT_EQ(box2, (std::vector<std::string>{"none", "206B.iai"}));
  EXPECT_EQ(run.referenceFolder, root() + "/disk/");
  EXPECT_EQ(tmp.readText("IAINDEX/206B.iai"), "index b");
  EXPECT_TRUE(ui.messages.empty());

  ReferencePathDialog again(folder, run, box1, box2, ui);
  EXPECT_EQ(again.initialEntry(), root() + "/disk/");
}

TEST_F(PathDialogTest, LoadRefReplacesAnIndexFileOfAnotherCaseInsteadOfDoublingIt) {
  tmp.writeText("disk/206A.IAI", "new");
  tmp.writeText("IAINDEX/206A.IAI", "old");
  const std::vector<std::string> box1 = {"206A.ANS"};
  std::vector<std::string> box2;
  ReferencePathDialog d(folder, run, box1, box2, ui);
  EXPECT_TRUE(d.ok(root() + "/disk/"));
  // The existing upper-case name receives the new content, and no second lower-case copy appears
  // beside it.
  EXPECT_EQ(tmp.readText("IAINDEX/206A.IAI"), "new");
  EXPECT_FALSE(tmp.exists("IAINDEX/206A.iai"));
}

TEST_F(PathDialogTest, LoadRefWithoutMatchStaysOpenWithOnlyNone) {
  tmp.writeText("disk/other.IAI", "x");
  // Both an empty box1 and a box1 with no matching file fail the same way, leaving only "none" and
  // titling the message with the entry.
  for (const auto& box1 : {std::vector<std::string>{}, std::vector<std::string>{"206A.ANS"}}) {
    ui.messages.clear();
    std::vector<std::string> box2 = {"none", "206A.iai"};
    ReferencePathDialog d(folder, run, box1, box2, ui);
    EXPECT_FALSE(d.ok(root() + "/disk/"));
    EXPECT_EQ(box2, std::vector<std::string>{"none"});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, root() + "/disk/");
    EXPECT_EQ(ui.messages[0].text, "No Path or Matching ANS-IAI Files Found.");
    EXPECT_EQ(ui.messages[0].icon, Icon::Information);
  }
}

TEST_F(PathDialogTest, LoadRefMakesTheFirstDoubledSlashSingle) {
  tmp.writeText("idx/206A.IAI", "x");
  const std::vector<std::string> box1 = {"206A.ANS"};
  std::vector<std::string> box2;
  ReferencePathDialog d(folder, run, box1, box2, ui);
  // Trailing blanks are trimmed and "//" becomes "/", so the folder stored is root()/idx/.
  EXPECT_TRUE(d.ok(root() + "//idx  "));
  EXPECT_EQ(run.referenceFolder, root() + "/idx/");
}

TEST_F(PathDialogTest, LoadRefFromIaindexItselfLeavesTheFileIntact) {
  tmp.writeText("IAINDEX/206A.IAI", "index a");
  const std::vector<std::string> box1 = {"206A.ANS"};
  std::vector<std::string> box2;
  ReferencePathDialog d(folder, run, box1, box2, ui);
  EXPECT_TRUE(d.ok(d.initialEntry()));
  EXPECT_EQ(tmp.readText("IAINDEX/206A.IAI"), "index a");
  // Even with no copy made, box2 is rebuilt with "none" followed by the lower-case index name.
  EXPECT_EQ(box2, (std::vector<std::string>{"none", "206A.iai"}));
}

}  // namespace
}  // namespace veltrane
