/*
 * Tests the bank's test assembly and its question picker. planVersions turns an AssembledTest into
 * one VersionPlan per letter, keeping the reference version as assembled and shuffling the others
 * within sections; keyLine and indexFileText write each version's key and index file, and
 * intakeVersionsWithIndex must merge those files back into the reference order. parsePickRules
 * reads a JSON rules file and pickByRules chooses candidates by topic, p range and recency under a
 * seed. Every refusal arrives as a BankError whose text is matched. The builders question,
 * thirtyQuestions and candidates make fixed inputs, so counts and picks can be checked exactly.
 */
#include "bank/assembly.h"
#include "bank/pick_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/analysis_run.h"
#include "core/app_folder.h"
#include "core/context.h"
#include "core/settings.h"
#include "input/intake.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace veltrane::bank {
namespace {

// An option index past the option count leaves the question with no correct option; the callers
// here always pass one in range.
Question question(int number, std::size_t options, std::size_t correct) {
  Question q;
  q.stemHtml = "<p>Question " + std::to_string(number) + "</p>";
  for (std::size_t i = 0; i < options; ++i) {
    QuestionOption o;
    o.html = "<p>option " + std::to_string(i + 1) + "</p>";
    o.correct = i == correct;
    q.options.push_back(o);
  }
  return q;
}

// 30 questions in three sections of 10; question 5 keeps its options in
// order and question 8's last option ("all of the above") keeps its place.
AssembledTest thirtyQuestions() {
  AssembledTest t;
  t.title = "Science Quiz 3";
  // Questions alternate between 4 and 5 options, and question i + 1 has correct option i % 4;
  // question 6 has 5 options with the second one correct.
  for (int i = 0; i < 30; ++i) t.questions.push_back(question(i + 1, 4 + static_cast<std::size_t>(i % 2), static_cast<std::size_t>(i % 4)));
  // Indices 4 and 7 are questions 5 and 8.
  t.questions[4].keepOptionOrder = true;
  t.questions[7].options.back().keepPlace = true;
  for (std::size_t s = 0; s < 3; ++s) {
    TestSection section;
    section.heading = "Part " + std::to_string(s + 1);
    // Section s holds questions 10s to 10s + 9, by index into t.questions.
    for (std::size_t q = 0; q < 10; ++q) section.questions.push_back(s * 10 + q);
    t.sections.push_back(section);
  }
  return t;
}

TEST(PlanVersions, ReferenceAsAssembledOthersShuffledWithinSections) {
  const AssembledTest t = thirtyQuestions();
  // Seed 7, one version per letter.
  const auto plans = planVersions(t, "ABCD", 7);
  ASSERT_EQ(plans.size(), 4u);
  // Version A prints every question and option in assembled order.
  for (std::size_t p = 0; p < 30; ++p) {
    EXPECT_EQ(plans[0].questions[p].source, p);
    for (std::size_t k = 0; k < plans[0].questions[p].options.size(); ++k) EXPECT_EQ(plans[0].questions[p].options[k], k);
  }
  // Counts moved questions over all four plans; A adds none, so more than 60 of the 90 places in B
  // to D must differ.
  int moved = 0;
  for (const VersionPlan& v : plans) {
    EXPECT_EQ(v.sectionStarts, (std::vector<std::size_t>{0, 10, 20}));
    for (std::size_t p = 0; p < 30; ++p) {
      const PrintedQuestion& q = v.questions[p];
      // Integer division by 10 gives the section, so a question may move only within its own ten.
      EXPECT_EQ(q.source / 10, p / 10) << "a question left its section";
      if (q.source != p) ++moved;
      // The printed key is the option marked correct, wherever it went.
      EXPECT_TRUE(t.questions[q.source].options[q.options[static_cast<std::size_t>(q.key - 'A')]].correct);
      if (q.source == 4) {
        // keepOptionOrder keeps question 5's four options as printed in every version.
        EXPECT_EQ(q.options, (std::vector<std::size_t>{0, 1, 2, 3}));
      }
      if (q.source == 7) {
        // Question 8 has 5 options, so its last option, source index 4, stays last in every
        // version.
        EXPECT_EQ(q.options.back(), 4u);
      }
    }
  }
  EXPECT_GT(moved, 60) << "versions B-D hardly shuffled";
  // The same seed gives the same versions; another seed others.
  const auto again = planVersions(t, "ABCD", 7);
  const auto other = planVersions(t, "ABCD", 8);
  for (std::size_t v = 0; v < 4; ++v) EXPECT_EQ(keyLine(again[v]), keyLine(plans[v]));
  // Versions B and C are compared together, so a new seed need change only one of them.
  EXPECT_NE(keyLine(other[1]) + keyLine(other[2]), keyLine(plans[1]) + keyLine(plans[2]));
}

TEST(PlanVersions, RefusesWhatCannotBePrintedOrIndexed) {
  struct Case {
    const char* name;
    void (*damage)(AssembledTest&);
    const char* letters;
    // Matched as a substring of the error text.
    const char* message;  // a part of the refusal
  };
  const Case cases[] = {
      {"OneOption", [](AssembledTest& t) { t.questions[2].options.resize(1); t.questions[2].options[0].correct = true; }, "AB",
       "question 3 (Question 3) has 1 option"},
      {"NoKey", [](AssembledTest& t) { for (auto& o : t.questions[0].options) o.correct = false; }, "AB",
       "question 1 (Question 1) has no accepted answer"},
      {"TwoKeys", [](AssembledTest& t) { for (auto& o : t.questions[0].options) o.correct = true; }, "AB",
       "accepts several answers"},
      {"SixOptionsShuffled", [](AssembledTest& t) { t.questions[1].options.resize(6); }, "AB",
       "question 2 (Question 2) has 6 options; versions can be merged back only with at most five"},
      {"TooMany", [](AssembledTest& t) {
         // Copies of question 1 fill places 30 to 199 in the third section, so only the count of
         // 200 is at fault.
         for (int i = 30; i < 200; ++i) { t.questions.push_back(t.questions[0]); t.sections[2].questions.push_back(static_cast<std::size_t>(i)); }
       }, "A", "200 questions; index files describe at most 199"},
      {"Unsectioned", [](AssembledTest& t) { t.sections[0].questions.pop_back(); }, "A", "question 10 (Question 10) is in no section"},
      {"RepeatedLetter", [](AssembledTest&) {}, "ABA", "version A is named twice"},
  };
  // Each case damages a fresh copy, so one case's damage never reaches the next.
  for (const Case& c : cases) {
    AssembledTest t = thirtyQuestions();
    c.damage(t);
    try {
      planVersions(t, c.letters, 1);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const BankError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // Six options are fine in a single version: nothing is merged back.
  AssembledTest t = thirtyQuestions();
  t.questions[1].options.resize(6);
  EXPECT_NO_THROW(planVersions(t, "A", 1));
}

// Students answer in the test's own order; each version's sheet carries the
// same choices in its printed letters. Merged through the written index
// files, every student line and the key come back in the reference order.
TEST(PlanVersions, IndexFilesMergeVersionsBackToTheTestsOrder) {
  const AssembledTest t = thirtyQuestions();
  const auto plans = planVersions(t, "ABCD", 2026);
  testing::TempFolder tmp;
  // A fixed seed gives the same answers on every run.
  std::mt19937 random(5);
  std::vector<std::string> expected;  // reference-order answers, student by student
  AnalysisRun run;
  run.analysisKind = AnalysisKind::VersionsWithIndex;
  // An empty entry at index 0 puts the version files at positions 1 onward.
  run.answerFiles.assign(1, "");
  for (std::size_t v = 0; v < plans.size(); ++v) {
    const VersionPlan& plan = plans[v];
    const std::string name = std::string("SQ3") + plan.letter;
    // Each answer file starts with its version's key line.
    std::vector<std::string> lines{keyLine(plan)};
    for (int s = 0; s < 5; ++s) {
      // Spaces stand for unanswered questions.
      std::string reference(30, ' ');
      for (std::size_t q = 0; q < 30; ++q) {
        const auto options = static_cast<unsigned>(t.questions[q].options.size());
        // pick runs from 0 to options; with 4 options a pick of 4 leaves the question blank.
        const unsigned pick = random() % (options + 1);  // options.size() = blank
        if (pick < options) reference[q] = static_cast<char>('A' + pick);
      }
      std::string printed;
      // Each printed question gets the letter of the position where the plan placed the student's
      // source option; a blank stays a space.
      for (const PrintedQuestion& pq : plan.questions) {
        const char choice = reference[pq.source];
        char letter = ' ';
        for (std::size_t pos = 0; pos < pq.options.size(); ++pos)
          if (choice != ' ' && pq.options[pos] == static_cast<std::size_t>(choice - 'A')) letter = static_cast<char>('A' + pos);
        printed += letter;
      }
      // 100000000 + 10v + s is unique while s stays under 10; version C's fourth student is
      // 100000023.
      const std::string id = std::to_string(100000000 + 10 * v + static_cast<std::size_t>(s));
      lines.push_back(id + " " + printed);
      expected.push_back(id + " " + reference);
    }
    tmp.writeLines("ANSWERS/" + name + ".ANS", lines);
    // The index file is told how many versions there are.
    tmp.writeText("IAINDEX/" + name + ".IAI", indexFileText(t, plan, plans.size()));
    run.answerFiles.push_back(name + ".ANS");
  }
  // The run is set up as the process command would set it: file count, the reference index file,
  // then resetForProcess before intake.
  run.answerFileCount = static_cast<int>(plans.size());
  run.referenceName = "SQ3A.IAI";
  run.resetForProcess();
  OptionSettings options = defaultOptionSettings();
  AppFolder folder{tmp.path()};
  ScriptedUi ui;
  Context ctx{run, options, folder, ui};
  intakeVersionsWithIndex(ctx);

  for (std::size_t s = 0; s < expected.size(); ++s) {
    EXPECT_EQ(run.answerLines[s + 1].substr(0, 40), expected[s]) << "student " << s + 1;
  }
  // Past the code and space, the merged key equals version A's, since A is printed in reference
  // order.
  EXPECT_EQ(run.answerLines[static_cast<std::size_t>(run.keyLineIndex)].substr(10), keyLine(plans[0]).substr(10));
}

// ---------------------------------------------------------------- rules

std::vector<PickCandidate> candidates() {
  // Twelve candidates: Q0 to Q5 are Algebra, Q6 to Q11 Geometry.
  std::vector<PickCandidate> c;
  for (int i = 0; i < 12; ++i) {
    PickCandidate q;
    q.id = "Q" + std::to_string(i);
    q.topics = {i < 6 ? "Algebra" : "Geometry"};
    if (i % 3 == 0) q.lastP = 0.95;                    // too easy: Q0, Q3, Q6, Q9
    if (i == 1 || i == 7) q.daysSinceGivenToSection = 30;  // given lately
    c.push_back(q);
  }
  return c;
}

TEST(PickByRules, MeetsEachRuleWithoutRepeats) {
  // Rule 1 wants 3 Algebra questions with p in [0.3, 0.85], not given to section 10B within 90
  // days; rule 2 wants any 4; the rule's lower-case "algebra" still matches "Algebra".
  const PickRules rules = parsePickRules(
      R"({"section": "10B", "rules": [
           {"heading": "Algebra", "topic": "algebra", "count": 3, "p": [0.3, 0.85], "not_given_within_days": 90},
           {"heading": "Anything", "count": 4}]})",
      "rules.json");
  // Seed 3 decides among qualifying candidates.
  const auto picked = pickByRules(rules, candidates(), 3);
  // One pick group per rule, in rule order.
  ASSERT_EQ(picked.size(), 2u);
  // Algebra, not too easy, not given lately: exactly Q2, Q4, Q5.
  std::vector<std::string> algebra = picked[0].ids;
  // Sorted because the order within a group is not checked.
  std::sort(algebra.begin(), algebra.end());
  // Q0 and Q3 fail the p range and Q1 was given 30 days ago, leaving exactly Q2, Q4 and Q5.
  EXPECT_EQ(algebra, (std::vector<std::string>{"Q2", "Q4", "Q5"}));
  EXPECT_EQ(picked[0].heading, "Algebra");
  std::set<std::string> all(picked[0].ids.begin(), picked[0].ids.end());
  // insert fails on an ID already seen, so rule 2 may not reuse rule 1's picks or repeat its own.
  for (const auto& id : picked[1].ids) EXPECT_TRUE(all.insert(id).second) << id << " picked twice";
  // A second call with the same seed must pick the same questions for rule 2.
  EXPECT_EQ(pickByRules(rules, candidates(), 3)[1].ids, picked[1].ids) << "the seed decides";
}

TEST(PickByRules, NamesTheRuleThatCannotBeMet) {
  const PickRules rules =
      parsePickRules(R"({"rules": [{"topic": "Geometry", "count": 2}, {"topic": "Algebra", "count": 5, "p": [0.3, 0.85]}]})", "r.json");
  try {
    pickByRules(rules, candidates(), 1);
    ADD_FAILURE() << "accepted";
  } catch (const BankError& e) {
    EXPECT_STREQ(e.what(), "rule 2 (topic Algebra) asks for 5 questions; 4 qualify");
  }
}

TEST(ParsePickRules, RefusesWhatIsNoRulesFile) {
  // Each text is refused with exactly this message, prefixed by the file name given.
  const std::pair<const char*, const char*> cases[] = {
      {"[1]", "r.json: expected an object with \"rules\""},
      {"{\"rules\": []}", "r.json: \"rules\" must list at least one rule"},
      {"{\"rules\": [{\"topic\": \"A\"}]}", "r.json: rule 1: \"count\" is missing"},
      {"{\"rules\": [{\"count\": 2, \"p\": [0.9, 0.2]}]}", "r.json: rule 1: \"p\" must be [low, high] with 0 <= low <= high <= 1"},
      {"{\"rules\": [{\"count\": 2, \"not_given_within_days\": 30}]}",
       "r.json: rule 1: \"not_given_within_days\" needs the file's \"section\""},
      {"{\"rules\": [{\"count\": 2, \"colour\": 1}]}", "r.json: rule 1: unknown key \"colour\""},
  };
  // A parse that does not throw fails the case.
  for (const auto& [text, message] : cases) {
    try {
      parsePickRules(text, "r.json");
      ADD_FAILURE() << text << ": accepted";
    } catch (const BankError& e) {
      EXPECT_STREQ(e.what(), message) << text;
    }
  }
}

}  // namespace
}  // namespace veltrane::bank
