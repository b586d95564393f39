/*
 * Holds the help window's texts and the lookup of the manual: a caption and a note, numbered topic
 * texts built once on first use, the topics that need a fixed-width font, and the manual pages
 * with the search for the folder that holds them. The topic array has one slot more than
 * kHelpTopicCount, so a topic's number is its index; slot 0 is never filled and stays empty.
 * manualFolder accepts a documentation folder only when every listed manual page file is in it,
 * and it returns the first such folder.
 */
#include "app/help_topics.h"

namespace veltrane {

const char* const kHelpCaption = "Veltrane    HELP";
const char* const kHelpNote = "Read the README for a complete description and warranty.";

namespace {
// LF and LF2 keep the line breaks of each topic visible in the text chains below, where LF2 leaves
// a blank line between paragraphs.
constexpr const char* LF = "\n";
constexpr const char* LF2 = "\n\n";

// Adjacent string literals with no + between them, as in topics 5 to 8, are joined by the compiler
// into one literal before the chain appends them.
std::array<std::string, kHelpTopicCount + 1> buildTopics() {
  std::array<std::string, kHelpTopicCount + 1> t;
  // Each topic begins with std::string(...), so every + in the chain appends to a string; two bare
  // literals joined with + would not compile.
  t[1] = std::string(" 1. Veltrane (VTN)") + LF2 + "VTN was created to answer several questions about " +
         "small classroom tests (and big ones too)." + LF2 +
         "  a. Which items contribute least to test reliability?" + LF +
         "  b. Which items are the most discrimination?" + LF +
         "  c. How does a classroom test relate to a standardized test at each (6) stage of standardization?" +
         LF + "  d. Which items are included in each stage?" + LF +
         "  e. What scores/grades are generated in each stage?" + LF +
         "   f. Which students get which grades in each stage?" + LF +
         "  g. When are estimates of reliability and discrimination valid?" + LF +
         "  h. How are KR20 and alpha related?" + LF +
         "   i. How can mastery items be handled when optimizing small classroom tests?";
  // Topic 2 lines up a sample key line above a sample student line, so it is one of the monospaced
  // topics in helpTopicIsMonospaced.
  t[2] = std::string(" 2. First Things First") + LF2 + "  a. Veltrane (VTN) requires a student answer file (.ANS)" + LF +
         "     (Test1.ANS, for example) in the following format: " + LF2 +
         "     999000111 ABCDEABCDE...  (answer key)" + LF + "     STUDENTID ABCDEABCDE...  (student marks)" + LF2 +
         "  b. Copy the student mark file to the ANSWERS folder (that is" + LF +
         "     created the first time VTN runs)." + LF2 + "  c. Press F5 to customize features and options." + LF2 +
         "  d. Read the README file for detailed instructions.";
  t[3] = std::string(" 3. Demonstration (One Answer File, Initial Default)") + LF2 +
         "  a. Select the demonstration file (206A.ANS)." + LF2 + "  b. Double click 206A.ANS to view file format." +
         LF2 + "  c. Click Process." + LF2 + "  d. Double click OptRel.txt to view document." + LF2 +
         "  e. Press F5 to customize, change, features and options.";
  // The two sample key lines at the end of topic 4 are aligned in columns, so this topic is shown
  // in a fixed-width font as well.
  t[4] = std::string(" 4. Reliability Estimate") + LF2 +
         "  Test reliability is estimated with either the Kuder-Richardson 20" + LF +
         "  (wrong and blank, right; 0:0:1) and Cronbach's coefficient alpha" + LF + "  (wrong, blank, right; 0:1:2)." +
         LF2 + "  Either select from the menu or allow the answer key to make the" + LF + "  selection:" + LF2 +
         "     999000111 ABCDEABCDE... Kuder-Richardson 20 answer key." + LF +
         "     999001111 ABCDEABCDE... Cronbach's coefficient alpha answer key.";
  t[5] = std::string(" 5. Reliability Rank") + LF2 +
         "Test items are ranked by their contribution to test reliability.  The test is scored with one item "
         "missing.  That item is restored and another item is removed.  This continues until all items have been "
         "sampled.  Then the item that contributed the least to test reliability is dropped.  Now the process "
         "starts over on the remaining set of items." +
         LF2 +
         "Improve a test by replacing the items that contribute least to test reliability and keep those that "
         "contribute the most." +
         LF2 +
         "Spurious rankings result from mastery items, items that most students get right except for one or two in "
         "the class.  Select Mastery Items First to remove these from the analysis.";
  t[6] = std::string(" 6.  Report Pages") + LF2 + "Four report pages are produced:" + LF +
         "  a. Item Ranking by test reliability or item discrimination." + LF +
         "  b. Student scores and grades (6 stages)." + LF + "  c. Item discrimination (6 stages)." + LF +
         "  d. Complete statistical table." + LF2 +
         "Select One Page for optimizing test reliability or item discrimination.  Select All Four if curious about "
         "how your classroom test and students would perform on a simulated standardized test." +
         LF2 +
         "The information on page 2 can be used to assign grades on high quality item and student performances.  "
         "One way is to inform the class there are X number of trial items in the test and only 50, 40, 30, 20, or "
         "10 items will be used to set grades.  " +
         "A selected level of item discrimination can also be used instead of a number of items.";
  t[7] = std::string(" 7. Optimize Reliability or Discrimination") + LF2 +
         "Veltrane (VTN) can optimize a test by both test reliability and item discrimination.  Each results in "
         "similar but different results.  The item discrimination analysis retains the items selected from the "
         "entire test.  Optimizing test reliability requires selecting Mastery Items First to avoid spurious "
         "rankings." +
         LF2 +
         "When optimizing a test by item discrimination, all items on the test are compared with five stages at "
         "the 0.50, 0.20, 0.10 0.05, and 0.01 levels of significance for discrimination ability." +
         LF2 +
         "These analyses can be used to improve a test and for assigning grades on high quality item and student "
         "performances.  Select the quality level by test reliability stage at 50, 40, 30, 20, or 10 best items or "
         "by items at one of the five stages for discrimination ability.";
  t[8] = std::string(" 8. Discrimination Rank") + LF2 +
         "The item discrimination rankings are printed out by item number or by item difficulty or both.  These "
         "two pages are the same as those produced by Ostrel." +
         LF2 +
         "The validity of the analysis is indicated at the bottom of the table.  If the observed counts of "
         "discriminating items are similar or less than the expected, the analysis is not valid, that is, the "
         "items listed for each level of discrimination ability could be there as a matter of chance alone.  " +
         "If the observed count is twice the size of the expected for a preseleted level, the analysis is valid if "
         "there is a count of 5 or more for both observed and expected counts." +
         LF2 +
         "Pages 2-4 of the report are the same as for test reliability optimization, except the stages are at the "
         "0.50, 0.20, 0.10 0.05, and 0.01 levels of significance for discrimination ability rather than at a count "
         "of the best 50, 40, 30, 20, and 10 items.";
  // The grade schemes are padded with blanks so that their descriptions form a column; this holds
  // only in the fixed-width font that helpTopicIsMonospaced selects for topic 9.
  t[9] = std::string(" 9. Grade Key") + LF2 +
         "Grades can be assigned in several ways.  The default values can be edited for other schemes." + LF2 +
         ",92,83,75.0,66,0         A,B,C,D,F with a cutoff at 75%." + LF +
         ",92,83,75,66,0           A,B,C,D,F with rounding up at all levels." + LF +
         "100,90,80,70,60,50,40,0  AA,A,B,C,D,F,X,Y" + LF + ",90,80,70,60,0           A,B,C,D,F";
  return t;
}
}  // namespace

// The function-local static is built on the first call and shared after that; C++ makes this first
// initialisation thread-safe, and the returned reference stays valid for the life of the program.
const std::array<std::string, kHelpTopicCount + 1>& helpTopics() {
  static const auto topics = buildTopics();
  return topics;
}

// Only topics 2, 4 and 9 carry column-aligned samples; any other number, including 0 or one out of
// range, gives false.
bool helpTopicIsMonospaced(int topic) { return topic == 2 || topic == 4 || topic == 9; }

// Two entries share paper.md, so a folder needs only four distinct files to pass the check in
// manualFolder.
const std::array<ManualPage, 5> kManualPages{{{"Scan Sheets", "paper.md"},
                                               {"Review", "paper.md"},
                                               {"Results (F3)", "regrade.md"},
                                               {"Students (F6)", "students.md"},
                                               {"Bank (F9)", "bank.md"}}};

std::filesystem::path manualFolder(const std::filesystem::path& programFolder) {
  namespace fs = std::filesystem;
  // An empty program folder gives an empty path, so the search never runs relative to the working
  // folder.
  if (programFolder.empty()) return {};
  // The installed layout under share/doc is tried before a docs folder one level above the program
  // folder; the first complete one is returned.
  for (const fs::path& candidate : {programFolder / "../../share/doc/veltrane/docs", programFolder / "../docs"}) {
    std::error_code ec;
    bool complete = true;
    // A page whose status cannot be read counts as missing, and once one page is missing the &&
    // skips the checks on the rest.
    for (const ManualPage& page : kManualPages) complete = complete && fs::is_regular_file(candidate / page.file, ec);
    if (!complete) continue;
    // weakly_canonical resolves the ".." steps and any links; when it fails, the lexically
    // normalised path is returned instead, so "/opt/vt/bin/../docs" becomes "/opt/vt/docs".
    const fs::path found = fs::weakly_canonical(candidate, ec);
    return ec ? candidate.lexically_normal() : found;
  }
  // When no candidate is complete, the result is the same empty path as for an empty program
  // folder.
  return {};
}

}  // namespace veltrane
