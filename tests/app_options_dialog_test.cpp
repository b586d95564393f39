/*
 * Tests the options dialog against a small options file that each test writes into a temporary
 * folder before opening the dialog. The fixture builds every dialog from the same folder, scripted
 * UI and view flag. Through that dialog the tests walk choices, the active flag and the view
 * toggle, then check two things: the lines written back by ok(), and the lines the settings reader
 * then loads. The last test checks the header formatting helper on its own.
 */
#include "app/options_dialog.h"

#include <gtest/gtest.h>

#include "app/options_file.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

using testing::TempFolder;

// A small options file: an active section whose header comment is out of
// line, an inactive one, an untouched one with a description line, and a
// closing comment as the last line.
const std::vector<std::string> kOptions = {
    "; Veltrane options",
    "",
    "[Optimize].1 ; what to optimise",
    " Optimize=Reliability     ; by item removal",
    ";Optimize=Discrimination  ; by significance",
    "          ; the report's first page follows the mode",
    "",
    "[Page1Rel]                ; reliability page 1",
    " Page1Rel=Mastery Items First",
    ";Page1Rel=All Items in Order",
    ";Page1Rel=Third Way ; a third",
    "",
    "[GradeKey].1             ; grades",
    ";GradeKey=,92,83,75,66,0",
    "  GradeKey=,90,80,70,60,0   ; the usual",
    ";GradeKey=100,90,80,70,60,50,40,0",
    "",
    "; end",
};

// Ends every line, the last one included, with CRLF, so the result can be compared byte for byte
// with the file that ok() writes.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

class OptionsDialogTest : public ::testing::Test {
protected:
  void SetUp() override { tmp.writeLines("PXOpt.INI", kOptions); }
  // The dialog is given the fixture's viewActiveOnly flag, and the view test relies on the
  // dialog's toggle being written back into it.
  OptionsDialog open() { return OptionsDialog(folder, ui, viewActiveOnly); }

  TempFolder tmp;
  AppFolder folder{tmp.path()};
  ScriptedUi ui;
  // False by default, so a dialog opens on the full section list unless a test sets this first.
  bool viewActiveOnly = false;
};

TEST_F(OptionsDialogTest, ListsSectionsAndShowsTheFirst) {
  OptionsDialog d = open();
  EXPECT_EQ(d.sections(), (std::vector<std::string>{"Optimize", "Page1Rel", "GradeKey"}));
  EXPECT_EQ(d.listHeading(), "All Features");
  EXPECT_EQ(d.viewButtonCaption(), "&View Active");
  ASSERT_EQ(d.shownSection(), 0);
  // The description line is not an option; captions stop at the comment.
  EXPECT_EQ(d.optionCaptions(), (std::vector<std::string>{"Reliability     ", "Discrimination  "}));
  // Reliability is the one uncommented alternative, so it is the selection; activeIndex 0 follows
  // from the ".1" on the Optimize header.
  EXPECT_EQ(d.buttons().optionIndex, 0);
  EXPECT_EQ(d.buttons().activeIndex, 0);

  d.showSection(2);
  EXPECT_EQ(d.optionCount(), 3);
  EXPECT_EQ(d.buttons().optionIndex, 1);  // chosen though indented by two blanks
  d.showSection(1);
  // Page1Rel's header has no ".1", so activeIndex 1 marks the section inactive.
  EXPECT_EQ(d.buttons().activeIndex, 1);  // a comment after the header does not make it active
}

TEST_F(OptionsDialogTest, ActiveViewListsOnlyActiveSectionsAndKeepsItsState) {
  viewActiveOnly = true;
  {
    OptionsDialog d = open();
    EXPECT_EQ(d.sections(), (std::vector<std::string>{"Optimize", "GradeKey"}));
    EXPECT_EQ(d.listHeading(), "Active Features");
    EXPECT_EQ(d.viewButtonCaption(), "&View All");
    d.toggleView();
    EXPECT_EQ(d.sections().size(), 3u);
  }
  // The flag is read after the dialog is gone, showing that the toggle outlives the dialog that
  // made it.
  EXPECT_FALSE(viewActiveOnly);  // lives on to the next opening
}

TEST_F(OptionsDialogTest, UntouchedOkWritesTheFileBackByteForByte) {
  const std::string before = tmp.readText("PXOpt.INI");
  OptionsDialog d = open();
  d.showSection(1);
  d.showSection(2);
  EXPECT_TRUE(d.ok());
  // Only showing sections records nothing as changed, so ok() must give back exactly the bytes
  // read.
  EXPECT_EQ(tmp.readText("PXOpt.INI"), before);
}

TEST_F(OptionsDialogTest, CancelLeavesTheFileUnchanged) {
  const std::string before = tmp.readText("PXOpt.INI");
  {
    OptionsDialog d = open();
    d.chooseOption(1);
    d.chooseActive(1);
    d.showSection(1);
    // Cancel: the model is dropped without ok().
  }
  EXPECT_EQ(tmp.readText("PXOpt.INI"), before);
}

TEST_F(OptionsDialogTest, OkRewritesChangedSectionsAndOnlyThem) {
  OptionsDialog d = open();
  d.chooseOption(1);   // Optimize: Discrimination, still active
  d.showSection(1);    // records the pending change
  d.chooseOption(2);   // Page1Rel: the third alternative
  d.chooseActive(0);   // and make it active
  d.showSection(0);
  // Returning to Optimize shows the pending Discrimination choice rather than the Reliability line
  // still in the file.
  EXPECT_EQ(d.buttons().optionIndex, 1) << "a change made earlier in this opening is shown again";
  ASSERT_TRUE(d.ok());

  std::vector<std::string> expected = kOptions;
  expected[2] = "[Optimize].1              ; what to optimise";
  expected[3] = ";Optimize=Reliability     ; by item removal";
  expected[4] = " Optimize=Discrimination  ; by significance";
  expected[7] = "[Page1Rel].1              ; reliability page 1";
  expected[8] = ";Page1Rel=Mastery Items First";
  expected[10] = " Page1Rel=Third Way ; a third";
  EXPECT_EQ(tmp.readText("PXOpt.INI"), crlf(expected));
  // "[Optimize].1" is 12 characters, and 14 blanks bring the ';' to index 26, which is column 27.
  EXPECT_EQ(expected[2].find(';'), 26u);  // column 27
  EXPECT_EQ(expected[7].find(';'), 26u);

  // The reader sees the new choices.
  OptionSettings s;
  loadOptionSettings(folder, s, ui);
  EXPECT_EQ(s.optimize, "Discrimination");
  EXPECT_EQ(s.page1Rel, "Third Way");
}

TEST_F(OptionsDialogTest, SwitchingToInactiveMovesTheCommentToColumn27) {
  OptionsDialog d = open();
  d.showSection(2);
  d.chooseActive(1);
  ASSERT_TRUE(d.ok());
  // lines() runs one ahead of kOptions: entry 13 holds kOptions[12], the GradeKey header, and
  // entry 15 holds kOptions[14].
  EXPECT_EQ(d.lines()[13], "[GradeKey]                ; grades");
  // The chosen line keeps its text; the alternatives stay as they were.
  EXPECT_EQ(d.lines()[15], "  GradeKey=,90,80,70,60,0   ; the usual");
}

TEST_F(OptionsDialogTest, ChangesSurviveSwitchingTheView) {
  OptionsDialog d = open();
  d.showSection(1);
  d.chooseOption(1);
  // The view starts as all sections, so the toggle keeps only the ".1" sections; index 1 now names
  // GradeKey instead of Page1Rel.
  d.toggleView();  // Page1Rel is no longer listed; GradeKey takes its place in the list
  EXPECT_EQ(d.sections(), (std::vector<std::string>{"Optimize", "GradeKey"}));
  d.showSection(1);
  EXPECT_EQ(d.buttons().optionIndex, 1) << "GradeKey shows its own choice, not Page1Rel's";
  d.chooseOption(2);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.lines()[9], ";Page1Rel=Mastery Items First");
  EXPECT_EQ(d.lines()[10], " Page1Rel=All Items in Order");
  // The chosen alternative loses its comment sign, and the previously chosen line gets one in
  // place of its two leading blanks.
  EXPECT_EQ(d.lines()[15], ";GradeKey=,90,80,70,60,0   ; the usual");
  EXPECT_EQ(d.lines()[16], " GradeKey=100,90,80,70,60,50,40,0");
}

TEST_F(OptionsDialogTest, AnEmptyActiveViewSelectsNothingAndKeepsTheChoiceMadeBefore) {
  // The header lacks ".1", so this file has no active section at all.
  tmp.writeLines("PXOpt.INI", {"[Page1Dis]", ";Page1Dis=By Item Number", " Page1Dis=Both", "", "; end"});
  OptionsDialog d = open();
  d.chooseOption(0);
  d.toggleView();  // no active section: the list empties
  EXPECT_TRUE(d.sections().empty());
  EXPECT_FALSE(d.activeButtonsShown());
  // With nothing listed, no option is selected, yet the choice made beforehand is still written by
  // ok().
  EXPECT_EQ(d.buttons().optionIndex, -1) << "no option selected while none is shown";
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.lines()[2], " Page1Dis=By Item Number");
  EXPECT_EQ(d.lines()[3], ";Page1Dis=Both");
}

TEST_F(OptionsDialogTest, MoreThanFiveOptionsShowsFiveAndSaysSo) {
  // Seven alternatives are listed: the dialog keeps the first five and reports the overflow in a
  // single message.
  tmp.writeLines("PXOpt.INI", {"[Mastery1].1", " Mastery1=90%", ";Mastery1=80%", ";Mastery1=70%", ";Mastery1=60%",
                               ";Mastery1=50%", ";Mastery1=40%", "", "; end"});
  OptionsDialog d = open();
  EXPECT_EQ(d.optionCount(), 5);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Error in PXOpt.INI");
  EXPECT_EQ(ui.messages[0].text, "More than 5 options for Mastery1");
}

TEST_F(OptionsDialogTest, SectionWhoseNameBeginsAnotherIsFoundAtItsOwnHeader) {
  // GradeKey2 comes first, so a lookup that matches only the start of a header would land on the
  // wrong section.
  tmp.writeLines("PXOpt.INI", {"[GradeKey2].1", " GradeKey=,1", "", "[GradeKey].1", ";GradeKey=,2", " GradeKey=,3", "",
                               "; end"});
  OptionsDialog d = open();
  d.showSection(1);
  EXPECT_EQ(d.optionCaptions(), (std::vector<std::string>{",2", ",3"}));
  EXPECT_EQ(d.buttons().optionIndex, 1);
}

TEST_F(OptionsDialogTest, LastLineIsNeverAHeader) {
  // "[B].1" is the file's final line, so it is not taken as a section.
  tmp.writeLines("PXOpt.INI", {"[A].1", " A=1", "", "[B].1"});
  EXPECT_EQ(open().sections(), std::vector<std::string>{"A"});
}

TEST_F(OptionsDialogTest, MissingFileGivesEmptyListAndOkWritesNothing) {
  // With no file to read, ok() returns false, creates no file and shows no message.
  std::filesystem::remove(tmp.path() / "PXOpt.INI");
  OptionsDialog d = open();
  EXPECT_TRUE(d.sections().empty());
  EXPECT_EQ(d.optionCount(), 0);
  EXPECT_FALSE(d.ok());
  EXPECT_FALSE(tmp.exists("PXOpt.INI"));
  EXPECT_TRUE(ui.messages.empty());
}

TEST(OptionsHeader, CommentStartsInColumn27OrAfterOneBlankWhenTooLong) {
  // "[Demo1]" is 7 characters, and 19 blanks put the ';' at index 26; with ".1" the header is 9
  // characters and needs 17.
  EXPECT_EQ(optionsHeader("Demo1", false, "; x"), "[Demo1]" + std::string(19, ' ') + "; x");
  EXPECT_EQ(optionsHeader("Demo1", true, "; x"), "[Demo1].1" + std::string(17, ' ') + "; x");
  const std::string longName(23, 'N');
  // Here "[", 23 letters and "].1" make 27 characters, past index 26, so a single blank separates
  // the comment.
  EXPECT_EQ(optionsHeader(longName, true, "; x"), "[" + longName + "].1 ; x");
  const std::string longerName(30, 'N');
  // An empty comment adds no padding at all.
  EXPECT_EQ(optionsHeader(longerName, false, ""), "[" + longerName + "]");
}

}  // namespace
}  // namespace veltrane
