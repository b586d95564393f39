// Topics of the questions: the file beside the answer file, and the per-topic
// statistics of the item analysis against an independent computation.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "analysis/critical_r.h"
#include "app/file_lists.h"
#include "input/topics_file.h"
#include "report/exports.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

// Lowercase and doubled extensions are tried too. Each topics path stays in the answer file's
// folder and matches no answer pattern, so a file list never takes it for another answer file.
TEST(TopicsFile, NameIsBesideTheAnswerFileAndNoAnswerListTakesIt) {
  for (const char* answer : {"206A.ANS", "206a.ans", "unit.ans.ANS"}) {
    SCOPED_TRACE(answer);
    const auto path = topicsPathFor(std::filesystem::path("/nowhere/ANSWERS") / answer);
    EXPECT_EQ(path.parent_path(), std::filesystem::path("/nowhere/ANSWERS"));
    EXPECT_FALSE(matchesAnswerPattern(path.filename().string())) << path;
  }
  // With no file present the extension is replaced: "206A.ANS" gives "206A.topics.csv".
  EXPECT_EQ(topicsPathFor("/nowhere/206A.ANS").filename(), "206A.topics.csv");
  // An existing file in another case is found.
  testing::TempFolder dir;
  dir.writeText("206A.TOPICS.CSV", "item,topic\n1,x\n");
  EXPECT_EQ(topicsPathFor(dir.path() / "206A.ANS").filename(), "206A.TOPICS.CSV");
  // The same answer path reads one topic for a three-question test, while 206B, which has no
  // topics file, reads none.
  EXPECT_EQ(readTopicsFor(dir.path() / "206A.ANS", 3).size(), 1u);
  EXPECT_TRUE(readTopicsFor(dir.path() / "206B.ANS", 3).empty());
}

TEST(TopicsFile, PairsGroupByTopicInOrderOfFirstAppearance) {
  // Semicolons separate the fields here, and the header names the columns by name in another
  // order. The extra "note" column is ignored, the blank line is skipped, and 4 is the question
  // count. Fractions appears first, so it is topic 0, and each topic keeps its items in file
  // order, 3 before 1.
  const auto topics = parseTopics("Topic;Item;note\nFractions;3;x\nAlgebra;1\nFractions;1\n\nAlgebra;2\n", "t.csv", 4);
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].name, "Fractions");
  EXPECT_EQ(topics[0].items, (std::vector<int>{3, 1}));
  EXPECT_EQ(topics[1].name, "Algebra");
  EXPECT_EQ(topics[1].items, (std::vector<int>{1, 2}));
}

TEST(TopicsFile, RefusalsNameFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"no_topic_column", "item,standard\n1,a\n", "t.csv:1: expected the columns \"item\" and \"topic\" in the header"},
      {"question_beyond_test", "item,topic\n1,a\n5,b\n", "t.csv:3: question 5 does not exist (the test has 4 questions)"},
      {"question_zero", "item,topic\n0,a\n", "t.csv:2: question 0 does not exist (the test has 4 questions)"},
      {"not_a_number", "item,topic\nQ1,a\n", "t.csv:2: expected a question number in column \"item\", found \"Q1\""},
      {"empty_topic", "item,topic\n2,\n", "t.csv:2: expected a topic for question 2, found an empty field"},
      {"pair_twice", "item,topic\n2,a\n2,a\n", "t.csv:3: question 2 is given topic \"a\" twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseTopics(c.text, "t.csv", 4);
      // This line is reached only when parseTopics returns normally. An exception of another type
      // passes the catch and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const TopicsFileError& e) {
      EXPECT_EQ(e.text, c.message);
    }
  }
}

// KR20 (p q, SS / N) or alpha (item variances and SS with N - 1) of the
// given columns, computed directly from a 0 / 0.5 / 1 score matrix.
double reliabilityByHand(const std::vector<std::vector<double>>& scores, const std::vector<int>& columns, bool alpha) {
  // With alpha false this is KR20: p(1 - p) for each column and the variance of the totals over N.
  // With alpha true, both variances are sample variances over N - 1. Callers pass at least two
  // columns, since m / (m - 1) has no value for one.
  const double n = static_cast<double>(scores.size());
  const double m = static_cast<double>(columns.size());
  double sumVar = 0;
  for (int c : columns) {
    double s = 0, s2 = 0;
    for (const auto& row : scores) s += row[static_cast<std::size_t>(c)], s2 += row[static_cast<std::size_t>(c)] * row[static_cast<std::size_t>(c)];
    const double mean = s / n;
    // For alpha, (sum of squares - n * mean^2) / (n - 1) is the column's sample variance.
    sumVar += alpha ? (s2 - n * mean * mean) / (n - 1) : mean * (1 - mean);
  }
  std::vector<double> totals;
  for (const auto& row : scores) {
    double t = 0;
    for (int c : columns) t += row[static_cast<std::size_t>(c)];
    totals.push_back(t);
  }
  double mean = 0;
  for (double t : totals) mean += t / n;
  double ss = 0;
  for (double t : totals) ss += (t - mean) * (t - mean);
  const double variance = alpha ? ss / (n - 1) : ss / n;
  return m / (m - 1) * (1 - sumVar / variance);
}

TEST(Topics, StatisticsMatchAnIndependentComputation) {
  // 12 students, 6 questions, key ABCDAB; question 6 is unscored.
  const std::vector<std::string> marks = {"ABCDAB", "ABCDBB", "ABCCAA", "ABDDAB", "BBCDAC", "AACDBB",
                                          "ABC  A", "CBADAB", "BACDCB", "ACBDAA", "DDCCBB", "BCADCA"};
  for (const bool judgment : {false, true}) {
    SCOPED_TRACE(judgment ? "alpha" : "KR20");
    ItemAnalysisInput in;
    in.itemCount = 6;
    // Question 6 is left out of scoring, so every topic that names it must drop it.
    in.scored = "111110";
    in.scoringMode = judgment ? ScoringMode::KnowledgeAndJudgment : ScoringMode::KnowledgeOnly;
    in.versionKeys = {"ABCDAB"};
    for (std::size_t i = 0; i < marks.size(); ++i) in.addStudent("S" + std::to_string(i), 0, marks[i]);
    in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
    // "Late" names the unscored question 6 and "Shared" repeats question 3, so the analysis must
    // end with items {4, 5} and {3, 4} for them.
    in.topics = {{"Early", {1, 2, 3}}, {"Late", {4, 5, 6}}, {"One", {2}}, {"Shared", {3, 4, 3}}};
    const ItemAnalysis a = analyseItems(in);

    std::vector<std::vector<double>> scores;
    for (const auto& row : marks) {
      std::vector<double> s;
      // A blank mark scores 0.5 under knowledge and judgment and 0 otherwise. Any other mark
      // scores 1 only when it equals the key letter, so "ABC  A" gets 0.5 for questions 4 and 5 in
      // the judgment pass.
      for (int c = 0; c < 6; ++c) s.push_back(row[c] == ' ' ? (judgment ? 0.5 : 0.0) : row[c] == "ABCDAB"[c] ? 1.0 : 0.0);
      scores.push_back(s);
    }
    ASSERT_EQ(a.topics.size(), 4u);
    // These are the zero-based columns of the scored items each topic must end with, in order of
    // first appearance.
    const std::vector<std::vector<int>> columns = {{0, 1, 2}, {3, 4}, {1}, {2, 3}};  // unscored 6 and the repeat left out
    for (std::size_t t = 0; t < 4; ++t) {
      SCOPED_TRACE(a.topics[t].name);
      std::vector<int> items;
      for (int c : columns[t]) items.push_back(c + 1);
      EXPECT_EQ(a.topics[t].items, items);
      double sum = 0;
      for (std::size_t i = 0; i < scores.size(); ++i) {
        double s = 0;
        for (int c : columns[t]) s += scores[i][static_cast<std::size_t>(c)];
        sum += s;
        // A student's topic percent is the mean score over the topic's columns times 100; the
        // first student, "ABCDAB", gets 100 for Early.
        EXPECT_NEAR(a.students[i].topicPercent[t], s / static_cast<double>(columns[t].size()) * 100, 1e-4);
      }
      // meanPercent is the average of those percents over all 12 students.
      EXPECT_NEAR(a.topics[t].meanPercent, sum / 12 / static_cast<double>(columns[t].size()) * 100, 1e-9);
      // The single-item topic "One" must carry no reliability.
      if (columns[t].size() < 2) {
        EXPECT_FALSE(a.topics[t].reliability.has_value());
      } else {
        ASSERT_TRUE(a.topics[t].reliability.has_value());
        EXPECT_NEAR(*a.topics[t].reliability, reliabilityByHand(scores, columns[t], judgment), 1e-9);
      }
    }
    // A topic of every scored item is the test itself.
    in.topics = {{"All", {1, 2, 3, 4, 5}}};
    const ItemAnalysis whole = analyseItems(in);
    // The topic reliability must agree with the test's reliability to within 1e-12 when the topic
    // covers all five scored items.
    EXPECT_NEAR(*whole.topics[0].reliability, whole.test.reliability, 1e-12);
  }
}

TEST(Topics, ExportsCarryTheTopics) {
  ItemAnalysisInput in;
  in.itemCount = 3;
  in.scored = "111";
  in.versionKeys = {"ABC"};
  in.addStudent("S1", 0, "ABC");
  in.addStudent("S2", 0, "ABA");
  in.addStudent("S3", 0, "CBA");
  in.criticalR = CriticalRTable::instance().valuesFor(3);
  // "=cmd" is a topic name that starts with "=", and the second name contains a comma and quotes.
  in.topics = {{"=cmd", {1, 3}}, {"B, \"two\"", {2}}};
  const ItemAnalysis a = analyseItems(in);
  std::ostringstream topics, students, json;
  writeTopicsCsv(a, topics);
  EXPECT_EQ(topics.str().substr(0, topics.str().find("\r\n")), "topic,items,mean_percent,reliability");
  // In the topics CSV the "=" name gets a leading apostrophe and the items are joined by ";". With
  // key ABC, S1 has items 1 and 3 right, S2 one of them and S3 none: 100, 50 and 0 give the mean
  // 50.
  EXPECT_NE(topics.str().find("\r\n'=cmd,1;3,50.000000,"), std::string::npos) << topics.str();
  // The quoted name doubles its inner quotes. Question 2 is right for all three students, so the
  // mean is 100, and a single-item topic leaves reliability empty before CR LF.
  EXPECT_NE(topics.str().find("\r\n\"B, \"\"two\"\"\",2,100.000000,\r\n"), std::string::npos) << topics.str();
  writeStudentsCsv(a, students);
  EXPECT_EQ(students.str().substr(0, students.str().find("\r\n")),
            "id,version,answered,raw,max,percent,grade,topic:=cmd,\"topic:B, \"\"two\"\"\"");
  // S2 answered "ABA": 2 of 3 right, 66.666667 percent and no grade, then 50 for "=cmd" and 100
  // for the second topic.
  EXPECT_NE(students.str().find("S2,A,3,2.000000,3,66.666667,,50.000000,100.000000\r\n"), std::string::npos)
      << students.str();
  writeJson(a, json);
  // The JSON keeps "=cmd" without the apostrophe and prints percents with one decimal.
  EXPECT_NE(json.str().find("\"topics\":[{\"topic\":\"=cmd\",\"items\":[1,3],\"mean_percent\":50.0,\"reliability\":"), std::string::npos)
      << json.str();
  EXPECT_NE(json.str().find("\"topic_percent\":[50.0,100.0]"), std::string::npos) << json.str();

  testing::TempFolder dir;
  // A CSV export with the prefix "R" writes R-topics.csv when topics exist.
  ASSERT_TRUE(writeExports(a, kExportCsv, dir.path(), "R").ok());
  EXPECT_TRUE(dir.exists("R-topics.csv"));
  in.topics.clear();
  // This run uses the same folder and prefix as the first export, so the earlier R-topics.csv is
  // present when it starts.
  const auto outcome = writeExports(analyseItems(in), kExportCsv, dir.path(), "R");
  EXPECT_TRUE(outcome.ok());
  EXPECT_FALSE(dir.exists("R-topics.csv"));  // a run without topics leaves none behind
}

}  // namespace
}  // namespace veltrane
