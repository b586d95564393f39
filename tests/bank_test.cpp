// The item bank on both of its databases: every case runs on a SQLite file
// and on the PostgreSQL server whose address ./test gives in
// VELTRANE_TEST_POSTGRES_URL (scripts/with_postgres.sh); each PostgreSQL case
// works in a schema of its own, dropped afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "analysis/item_analysis.h"
#include "bank/bank.h"
#include "bank/recorded_analysis.h"
#include "command_runner.h"
#include "core/settings.h"
#include "run/stats_input.h"
#include "temp_folder.h"
#include "bank_place.h"

namespace veltrane::bank {
namespace {

using testing::BankPlace;
using testing::postgresUrl;
using testing::TempFolder;

class BankTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    if (GetParam() == Dialect::Postgres && !postgresUrl())
      GTEST_SKIP() << "no PostgreSQL server: VELTRANE_TEST_POSTGRES_URL is not set (./test and "
                      "scripts/with_postgres.sh set it)";
    place_ = std::make_unique<BankPlace>(GetParam());
  }
  const BankPlace& place() const { return *place_; }

  std::unique_ptr<BankPlace> place_;
};

// An answer file: the key line, then one line per student (9-character ID,
// a blank, the marks).
std::string answerText(const std::string& key, const std::vector<std::string>& marks) {
  std::string text = "999000111 " + key + "\r\n";
  for (std::size_t i = 0; i < marks.size(); ++i) {
    std::string id = std::to_string(100000001 + i);
    text += id + " " + marks[i] + "\r\n";
  }
  return text;
}

AdministrationRecord administration(const std::string& test, const std::string& text, const std::string& date) {
  const ItemAnalysis analysis =
      analyseItems(readStatsInput(std::vector<AnswerText>{{test + ".ANS", text}}, defaultOptionSettings()));
  return administrationFrom(analysis, test, date, "7B", sha256Hex(text), test + ".ANS");
}

// Three classes of one test (name and key ABCD); item 4 works against the
// total in the first two (r_it < 0).
const std::vector<std::string> kClasses[] = {
    {"ABCA", "ABCA", "ABAD", "CCAD", "DDAD", "ABCA"},
    {"ABCA", "ABCB", "ABDD", "BCAD", "CDBD", "ABCA", "AACD"},
    {"ABCD", "ABCD", "ABAD", "CCAB", "DDAA", "ABCA"},
};

Question sampleQuestion(const std::string& stem, std::vector<std::string> topics) {
  Question q;
  q.stemHtml = "<p>" + stem + "</p>";
  q.options = {{"<p>one</p>", false, false}, {"<p>two</p>", true, false}, {"<p>three</p>", false, false}};
  q.topics = std::move(topics);
  q.author = "Ms Example";
  return q;
}

std::int64_t count(Bank& b, const std::string& table) {
  return b.database().run("SELECT COUNT(*) FROM " + table).rows.at(0).at(0).asInt();
}

// A test given three times gathers three rows per question; the same file
// again adds nothing; a question under the r_it threshold twice keeps failing.
TEST_P(BankTest, ThreeAdministrationsGiveThreeRowsAndARepeatAddsNone) {
  Bank b = place().open();
  const std::string dates[] = {"2024-03-01", "2025-03-01", "2026-03-01"};
  for (int i = 0; i < 3; ++i) {
    const RecordOutcome o = b.record(administration("QUIZ7", answerText("ABCD", kClasses[i]), dates[i]));
    EXPECT_TRUE(o.added);
    EXPECT_EQ(o.newQuestions, i == 0 ? 4 : 0);
    EXPECT_EQ(o.newRevisions, 0);
  }
  const RecordOutcome again = b.record(administration("QUIZ7", answerText("ABCD", kClasses[0]), "2026-05-05"));
  EXPECT_FALSE(again.added);
  EXPECT_EQ(count(b, "administrations"), 3);

  const std::vector<QuestionId> ids = b.testQuestions("QUIZ7");
  ASSERT_EQ(ids.size(), 4u);
  const auto rows = b.testHistory("QUIZ7");
  ASSERT_EQ(rows.size(), 12u);
  for (QuestionId id : ids) {
    const auto history = b.questionHistory(id);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].date, "2024-03-01");
    EXPECT_EQ(history[2].date, "2026-03-01");
    EXPECT_EQ(history[1].section, "7B");
  }
  // Item 1: 4 of 6 right the first time, 5 of 7 and 4 of 6 after.
  const auto first = b.questionHistory(ids[0]);
  EXPECT_EQ(first[1].n, 7);
  EXPECT_NEAR(first[1].p, 5.0 / 7, 1e-9);
  EXPECT_EQ(keepsFailing(rows), std::vector<QuestionId>{ids[3]});
  // The list shows how often and the newest p.
  const auto listed = b.list({});
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].timesGiven, 3);
  ASSERT_TRUE(listed[0].lastP);
  EXPECT_NEAR(*listed[0].lastP, 4.0 / 6, 1e-9);
  EXPECT_EQ(listed[0].firstWords, "(not typed) QUIZ7 #1");
}

// A question placed twice in a test is given twice by each record; the
// newest administration's later place gives its last p, an older
// administration recorded afterwards changes none.
TEST_P(BankTest, AQuestionTwiceInATestIsGivenTwice) {
  Bank b = place().open();
  const QuestionId twice = b.addQuestion(sampleQuestion("Which gas do plants take in?", {}));
  const QuestionId once = b.addQuestion(sampleQuestion("Which planet is largest?", {}));
  b.saveTest("TWICE", {twice, once, twice});
  auto given = [](const std::string& date, std::vector<double> ps) {
    AdministrationRecord a;
    a.testName = "TWICE";
    a.contentHash = sha256Hex(date);
    a.source = "TWICE.ANS";
    a.date = date;
    a.students = 20;
    a.optionCount = 3;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      ItemRecord r;
      r.position = static_cast<int>(i) + 1;
      r.key = "B";
      r.n = 20;
      r.p = ps[i];
      a.items.push_back(r);
    }
    return a;
  };
  ASSERT_TRUE(b.record(given("2025-03-01", {0.8, 0.5, 0.25})).added);
  ASSERT_TRUE(b.record(given("2024-03-01", {0.1, 0.2, 0.3})).added);
  std::map<QuestionId, ListedQuestion> listed;
  for (const ListedQuestion& l : b.list({})) listed[l.id] = l;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[twice].timesGiven, 4);
  EXPECT_EQ(listed[once].timesGiven, 2);
  ASSERT_TRUE(listed[twice].lastP && listed[once].lastP);
  EXPECT_NEAR(*listed[twice].lastP, 0.25, 1e-12);
  EXPECT_NEAR(*listed[once].lastP, 0.5, 1e-12);
  EXPECT_EQ(listed[twice].lastGiven, "2025-03-01");
  EXPECT_EQ(b.questionHistory(twice).size(), 4u);
}

// A changed key letter makes a new revision of that question only; the
// earlier statistics stay with the revision that was given.
TEST_P(BankTest, ChangedKeyIsANewRevision) {
  Bank b = place().open();
  b.record(administration("QUIZ7", answerText("ABCD", kClasses[0]), "2024-03-01"));
  const RecordOutcome o = b.record(administration("QUIZ7", answerText("ABAD", kClasses[1]), "2025-03-01"));
  EXPECT_EQ(o.newRevisions, 1);
  const auto ids = b.testQuestions("QUIZ7");
  const auto third = b.questionHistory(ids[2]);
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[0].revision, 1);
  EXPECT_EQ(third[1].revision, 2);
  EXPECT_EQ(b.question(ids[2])->key, "A");
  EXPECT_EQ(b.question(ids[2], 1)->key, "C");
  EXPECT_EQ(b.question(ids[1])->revision, 1);
}

// An edit from an older revision is refused, naming who changed it; the
// other teacher's edit stays. A question keeps its images byte for byte.
TEST_P(BankTest, EditFromAnOlderRevisionIsRefused) {
  Question q = sampleQuestion("Which gas do plants take in?", {"biology"});
  q.stemHtml += "<img src=\"leaf.png\">";
  q.images["leaf.png"] = std::string("\x89PNG\r\n\x1a\n\0\xff", 10);
  Bank alice = place().open("alice");
  Bank bob = place().open("bob");
  const QuestionId id = alice.addQuestion(q);
  Question aliceEdit = q;
  aliceEdit.stemHtml = "<p>Which gas do green plants take in?</p><img src=\"leaf.png\">";
  EXPECT_EQ(alice.editQuestion(id, 1, aliceEdit), 2);
  Question bobEdit = q;
  bobEdit.notes = "bob's note";
  try {
    bob.editQuestion(id, 1, bobEdit);
    FAIL() << "an edit of revision 1 was saved over revision 2";
  } catch (const RevisionConflict& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("changed by alice on "), std::string::npos) << what;
    EXPECT_NE(what.find("(revision 2)"), std::string::npos) << what;
  }
  const auto stored = bob.question(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->revision, 2);
  EXPECT_EQ(stored->madeBy, "alice");
  EXPECT_EQ(stored->question.stemHtml, aliceEdit.stemHtml);
  EXPECT_EQ(stored->question.notes, "");
  EXPECT_EQ(stored->question.images.at("leaf.png"), q.images.at("leaf.png"));
  EXPECT_EQ(stored->key, "B");
  EXPECT_EQ(bob.question(id, 1)->question.stemHtml, q.stemHtml);
}

// Two writers editing one question at the same moment: one edit is saved,
// the other refused.
TEST_P(BankTest, TwoWritersAtOnceGiveOneRefusal) {
  const QuestionId id = place().open().addQuestion(sampleQuestion("Two plus two?", {}));
  std::atomic<int> saved{0}, refused{0};
  std::atomic<bool> go{false};
  auto writer = [&](const std::string& who) {
    Bank b = place().open(who);
    Question q = sampleQuestion("Two plus two, by " + who + "?", {});
    while (!go) std::this_thread::yield();
    try {
      b.editQuestion(id, 1, q);
      ++saved;
    } catch (const RevisionConflict&) {
      ++refused;
    }
  };
  std::thread a(writer, "alice"), c(writer, "carol");
  go = true;
  a.join();
  c.join();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(refused, 1);
  Bank b = place().open();
  EXPECT_EQ(b.question(id)->revision, 2);
  EXPECT_EQ(count(b, "revisions"), 2);
}

// A record killed half-way leaves the bank as it was before it.
TEST_P(BankTest, KilledRecordLeavesTheBankAsItWas) {
  {
    Bank b = place().open();
    b.record(administration("QUIZ7", answerText("ABCD", kClasses[0]), "2024-03-01"));
  }
  const AdministrationRecord second = administration("QUIZ7", answerText("ABDD", kClasses[1]), "2025-03-01");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BankOptions o;
    o.afterItemRecorded = [](int index) {
      if (index == 2) ::raise(SIGKILL);
    };
    try {
      Bank::open(place().where(), o).record(second);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the record was not killed half-way";
  Bank b = place().open();
  EXPECT_EQ(count(b, "administrations"), 1);
  EXPECT_EQ(count(b, "item_stats"), 4);
  EXPECT_EQ(count(b, "revisions"), 4);
  EXPECT_EQ(b.list({}).at(0).timesGiven, 1);
  EXPECT_TRUE(b.record(second).added);
  EXPECT_EQ(count(b, "item_stats"), 8);
}

TEST_P(BankTest, ListSearchesTextAndTopics) {
  Bank b = place().open();
  const QuestionId plants = b.addQuestion(sampleQuestion("Which <b>gas</b> do plants take in?", {"Biology"}));
  const QuestionId rate = b.addQuestion(sampleQuestion("A price rises by 50% then falls by 50%: the change?", {"Maths"}));
  const QuestionId half = b.addQuestion(sampleQuestion("What is 50 percent of 80?", {"maths", "percent"}));
  struct Case {
    const char* name;
    ListQuery query;
    std::vector<QuestionId> want;
  };
  const Case cases[] = {
      {"one word, any case", {"PLANTS", "", 0}, {plants}},
      {"across a tag", {"gas do", "", 0}, {plants}},
      {"every word must occur", {"50 percent", "", 0}, {half}},
      {"percent sign is literal", {"50%", "", 0}, {rate}},
      {"an option's text", {"three", "", 0}, {plants, rate, half}},
      {"a topic, any case", {"", "MATHS", 0}, {rate, half}},
      {"topic and text", {"price", "maths", 0}, {rate}},
      {"limit", {"", "", 2}, {plants, rate}},
      {"nothing", {"photosynthesis", "", 0}, {}},
  };
  for (const Case& c : cases) {
    std::vector<QuestionId> got;
    for (const auto& l : b.list(c.query)) got.push_back(l.id);
    EXPECT_EQ(got, c.want) << c.name;
  }
  const auto listed = b.list({"plants", "", 0});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].topic, "Biology");
  EXPECT_EQ(listed[0].firstWords, "Which gas do plants take in?");
  EXPECT_EQ(listed[0].timesGiven, 0);
  EXPECT_FALSE(listed[0].lastP);
}

// The window's filters: the newest p within a range, the last use before or
// after a date, never given; "keeps failing" comes with each listed question.
TEST_P(BankTest, ListFiltersByDifficultyAndLastUse) {
  Bank b = place().open();
  // QUIZ7 items 1-4; item 4 fails (r_it < 0) in the first two classes.
  b.record(administration("QUIZ7", answerText("ABCD", kClasses[0]), "2024-03-01"));
  b.record(administration("QUIZ7", answerText("ABCD", kClasses[1]), "2025-03-01"));
  const std::vector<QuestionId> quiz = b.testQuestions("QUIZ7");
  ASSERT_EQ(quiz.size(), 4u);
  const QuestionId fresh = b.addQuestion(sampleQuestion("Never given", {"Biology"}));
  b.record(administration("QUIZ8", answerText("AB", {"AB", "AA", "BA", "AB"}), "2026-01-10"));
  const std::vector<QuestionId> other = b.testQuestions("QUIZ8");
  ASSERT_EQ(other.size(), 2u);
  std::map<QuestionId, double> lastP;
  for (const auto& l : b.list({})) {
    if (l.lastP) lastP[l.id] = *l.lastP;
    EXPECT_EQ(l.keepsFailing, l.id == quiz[3]) << l.id;
    EXPECT_EQ(l.lastGiven, l.id == fresh ? "" : l.id < fresh ? "2025-03-01" : "2026-01-10") << l.id;
  }
  // Item 1 of QUIZ7 last had p = 5/7; QUIZ8's items 3/4 and 2/4.
  ASSERT_NEAR(lastP.at(quiz[0]), 5.0 / 7, 1e-9);
  ASSERT_NEAR(lastP.at(other[0]), 0.75, 1e-9);
  ASSERT_NEAR(lastP.at(other[1]), 0.5, 1e-9);
  struct Case {
    const char* name;
    ListQuery query;
    std::function<bool(QuestionId)> want;
  };
  auto within = [&](double lo, double hi) {
    return [&lastP, lo, hi](QuestionId id) { return lastP.count(id) && lastP[id] >= lo && lastP[id] <= hi; };
  };
  ListQuery hard, easy, recent, stale, never, both;
  hard.maxP = 0.5;
  easy.minP = 0.7;
  recent.givenSince = "2026-01-01";
  stale.notGivenSince = "2026-01-01";
  never.neverGiven = true;
  both.minP = 0.7;
  both.notGivenSince = "2026-01-01";
  const Case cases[] = {
      {"p at most 0.5 (a boundary included)", hard, within(0, 0.5)},
      {"p at least 0.7", easy, within(0.7, 1)},
      {"given since", recent, [&](QuestionId id) { return id == other[0] || id == other[1]; }},
      {"not given since (never counts)", stale, [&](QuestionId id) { return id <= fresh; }},
      {"never given", never, [&](QuestionId id) { return id == fresh; }},
      {"p and last use together", both,
       [&](QuestionId id) { return id < fresh && lastP.count(id) && lastP[id] >= 0.7; }},
  };
  for (const Case& c : cases) {
    std::vector<QuestionId> got, want;
    for (const auto& l : b.list(c.query)) got.push_back(l.id);
    for (const auto& l : b.list({}))
      if (c.want(l.id)) want.push_back(l.id);
    EXPECT_EQ(got, want) << c.name;
    EXPECT_FALSE(got.empty()) << c.name;  // each case narrows to something, not to nothing
  }
}

// The backup is a SQLite bank with everything committed, made while the bank
// is open; an existing file is never replaced.
TEST_P(BankTest, BackupIsAConsistentCopy) {
  Bank b = place().open();
  b.addQuestion(sampleQuestion("Which gas do plants take in?", {"Biology"}));
  b.record(administration("QUIZ7", answerText("ABCD", kClasses[0]), "2024-03-01"));
  // Another writer is half-way through a change.
  Bank other = place().open("other");
  Transaction pending(other.database(), true);
  other.database().run("UPDATE questions SET times_given = 99");
  const auto target = place().folder().path() / "copy.sqlite";
  b.backup(target);
  Bank copy = Bank::open(target.string());
  EXPECT_EQ(copy.list({}).size(), 5u);
  EXPECT_EQ(copy.list({"plants", "biology", 0}).size(), 1u);
  EXPECT_EQ(copy.testHistory("QUIZ7").size(), 4u);
  EXPECT_EQ(copy.list({}).at(1).timesGiven, 1);
  try {
    b.backup(target);
    FAIL() << "a backup replaced an existing file";
  } catch (const BankError& e) {
    EXPECT_NE(std::string(e.what()).find("exists already"), std::string::npos) << e.what();
  }
}

// A bank of an older schema is brought forward on open (its questions
// become searchable); one of a newer schema is refused.
TEST_P(BankTest, SchemaMigratesForwardAndRefusesANewerOne) {
  {
    BankOptions o;
    o.schemaVersion = 1;
    Bank old = Bank::open(place().where(), o);
    EXPECT_EQ(old.schemaVersion(), 1);
    // A question as the program of that schema wrote it.
    Database& db = old.database();
    const auto id = db.run("INSERT INTO questions (current_revision, typed, made_at, made_by) "
                           "VALUES (1, 1, '2025-01-01', 'old') RETURNING id")
                        .rows.at(0)
                        .at(0);
    const auto revision =
        db.run("INSERT INTO revisions (question_id, revision, typed, key_letters, option_count, title, source_id, "
               "stem_html, keep_option_order, notes, author, made_at, made_by) "
               "VALUES (?, 1, 1, 'A', 2, '', '', ?, 0, '', '', '2025-01-01', 'old') RETURNING id",
               {id, Value::of("<p>Which gas do plants take in?</p>")})
            .rows.at(0)
            .at(0);
    db.run("INSERT INTO revision_topics (revision_id, position, topic) VALUES (?, 1, 'Biology')", {revision});
  }
  {
    Bank b = place().open();
    EXPECT_EQ(b.schemaVersion(), kSchemaVersion);
    EXPECT_EQ(b.list({"plants", "biology", 0}).size(), 1u);
    b.database().run("UPDATE meta SET value = '99' WHERE name = 'schema_version'");
  }
  try {
    place().open();
    FAIL() << "a bank of a newer schema was opened";
  } catch (const BankError& e) {
    EXPECT_NE(std::string(e.what()).find("made by a newer Veltrane (schema version 99; this one reads up to"),
              std::string::npos)
        << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, BankTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgres),
                         [](const ::testing::TestParamInfo<Dialect>& info) {
                           return info.param == Dialect::Sqlite ? "Sqlite" : "Postgres";
                         });

std::string fileBytes(const std::filesystem::path& p) { return TempFolder::readFile(p); }

// A damaged file, or a database that is not a bank, is refused and left
// byte for byte as it was. What opening cannot see cheaply (a damaged index
// page) may be read, but the first write and a backup are refused.
TEST(BankSqliteFile, DamagedOrForeignFileIsRefusedAndKept) {
  TempFolder dir;
  const auto good = dir.path() / "bank.sqlite";
  Bank::open(good.string()).addQuestion(sampleQuestion("Which gas do plants take in?", {}));
  std::string bytes = fileBytes(good);
  ASSERT_GT(bytes.size(), 4096u);
  ASSERT_EQ(bytes.size() % 4096, 0u);
  std::string torn = bytes;
  for (std::size_t i = 4096; i < torn.size(); i += 97) torn[i] = '\x5a';
  // The root page of an index no read of the list touches: its page type
  // byte made invalid.
  const std::int64_t root =
      openSqlite(good, false, 100)
          ->run("SELECT rootpage FROM sqlite_master WHERE name = 'administrations_test'")
          .rows.at(0)
          .at(0)
          .asInt();
  std::string badIndex = bytes;
  badIndex[static_cast<std::size_t>(root - 1) * 4096] = '\x00';
  enum class Refused { AtOpen, AtWrite };
  struct Case {
    const char* name;
    std::string content;
    Refused refused;
  };
  const Case cases[] = {
      {"pages overwritten", torn, Refused::AtOpen},
      {"not a database", "these are the minutes of the staff meeting\n", Refused::AtOpen},
      {"cut short by a page", bytes.substr(0, bytes.size() - 4096), Refused::AtOpen},
      {"an index page damaged", badIndex, Refused::AtWrite},
  };
  for (const Case& c : cases) {
    const auto file = dir.path() / (std::string(c.name) + ".sqlite");
    dir.writeText(file.filename().string(), c.content);
    std::vector<std::string> refusals;
    try {
      Bank b = Bank::open(file.string());
      EXPECT_EQ(c.refused, Refused::AtWrite) << c.name << ": opened";
      EXPECT_EQ(b.list({}).size(), 1u) << c.name;
      for (const auto& write : std::vector<std::function<void()>>{
               [&] { b.addQuestion(sampleQuestion("Which planet is largest?", {})); },
               [&] { b.backup(dir.path() / (std::string(c.name) + " copy.sqlite")); }}) {
        try {
          write();
          refusals.push_back("written");
        } catch (const BankError& e) {
          refusals.push_back(e.what());
        }
      }
    } catch (const BankError& e) {
      EXPECT_EQ(c.refused, Refused::AtOpen) << c.name << ": " << e.what();
      refusals.push_back(e.what());
    }
    for (const std::string& r : refusals)
      EXPECT_NE(r.find("is damaged and was left as it is"), std::string::npos) << c.name << ": " << r;
    EXPECT_EQ(fileBytes(file), c.content) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / (std::string(c.name) + " copy.sqlite"))) << c.name;
  }
  const auto foreign = dir.path() / "other.sqlite";
  openSqlite(foreign, true, 100)->run("CREATE TABLE marks (id INTEGER)");
  const std::string foreignBytes = fileBytes(foreign);
  EXPECT_THROW(Bank::open(foreign.string()), BankError);
  EXPECT_EQ(fileBytes(foreign), foreignBytes);
}

// A bank another program is writing is waited for, then named.
TEST(BankSqliteFile, LockedBankIsWaitedForThenNamed) {
  TempFolder dir;
  const std::string where = (dir.path() / "bank.sqlite").string();
  Bank holder = Bank::open(where);
  Transaction held(holder.database(), true);
  BankOptions o;
  o.waitMs = 150;
  Bank waiting = Bank::open(where, o);
  const auto start = std::chrono::steady_clock::now();
  try {
    waiting.addQuestion(sampleQuestion("Which gas do plants take in?", {}));
    FAIL() << "wrote past another writer's lock";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind, DbError::Kind::Busy);
    EXPECT_EQ(std::string(e.what()),
              "the bank " + where + " is in use by another program (waited for it); try again when it is done");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
}

// A server that is not there, or a wrong password: a clear message and no bank.
TEST(BankServer, UnreachableOrRefusedLoginIsNamed) {
  const char* url = postgresUrl();
  if (!url) GTEST_SKIP() << "no PostgreSQL server: VELTRANE_TEST_POSTGRES_URL is not set";
  std::string wrong = url;
  const std::size_t colon = wrong.find(':', wrong.find("://") + 3), at = wrong.find('@');
  ASSERT_TRUE(colon != std::string::npos && at != std::string::npos);
  wrong = wrong.substr(0, colon + 1) + "not-the-password" + wrong.substr(at);
  struct Case {
    const char* name;
    std::string where;
    const char* message;
  };
  const Case cases[] = {
      {"wrong password", wrong, "password authentication failed"},
      // Port 1 on the loopback address: nothing listens there.
      {"server down", "postgresql://veltrane:secret@127.0.0.1:1/postgres", "cannot open the bank postgresql://veltrane:***@127.0.0.1:1/postgres: "},
  };
  for (const Case& c : cases) {
    try {
      Bank::open(c.where);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const DbError& e) {
      const std::string what = e.what();
      EXPECT_EQ(e.kind, DbError::Kind::Connection) << c.name;
      EXPECT_NE(what.find(c.message), std::string::npos) << c.name << ": " << what;
      EXPECT_EQ(what.find("not-the-password"), std::string::npos) << c.name << ": " << what;
    }
  }
}

TEST(BankHash, Sha256OfKnownTexts) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks: the padding crosses into a second one.
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Word search on a server uses a trigram index where the login may add
// pg_trgm; a login that may not still gets a bank at the newest schema that
// finds the same questions. A database of its own, so no other test's
// extension is in the way.
TEST(BankServer, WordIndexWhereTheServerAllowsItAndTheSameSearchWithout) {
  const char* url = postgresUrl();
  if (!url) GTEST_SKIP() << "no PostgreSQL server: VELTRANE_TEST_POSTGRES_URL is not set";
  const std::string suffix = std::to_string(::getpid());
  const std::string database = "words" + suffix, role = "plain" + suffix;
  const std::string base = url;
  const std::size_t at = base.find('@'), slash = base.find('/', at);
  ASSERT_TRUE(at != std::string::npos && slash != std::string::npos);
  const std::size_t query = base.find('?', slash);
  const std::string options = query == std::string::npos ? "" : base.substr(query + 1) + "&";
  auto address = [&](const std::string& login, const std::string& schema) {
    return login + base.substr(at, slash + 1 - at) + database + "?" + options + "options=-csearch_path%3D" + schema;
  };
  auto admin = openPostgres(url, 5000);
  admin->run("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
  admin->run("DROP ROLE IF EXISTS " + role);
  admin->run("CREATE DATABASE " + database);
  admin->run("CREATE ROLE " + role + " LOGIN PASSWORD 'plain-words'");
  struct Case {
    const char* name;
    std::string where;
    bool indexed;
  };
  const Case cases[] = {
      // First, while the database has no pg_trgm: a login without the right to add it.
      {"a login that may not add pg_trgm", address("postgresql://" + role + ":plain-words", "plain"), false},
      {"the database's owner", address(base.substr(0, at), "public"), true},
  };
  openPostgres(address(base.substr(0, at), "public"), 5000)
      ->run("CREATE SCHEMA plain AUTHORIZATION " + role);
  for (const Case& c : cases) {
    Bank b = Bank::open(c.where);
    EXPECT_EQ(b.schemaVersion(), kSchemaVersion) << c.name;
    const QuestionId plants = b.addQuestion(sampleQuestion("Which gas do plants take in?", {"Biology"}));
    b.addQuestion(sampleQuestion("Which planet is largest?", {"Astronomy"}));
    const auto found = b.list({"PLANTS take", "", 0});
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].id, plants) << c.name;
    EXPECT_EQ(b.list({"plan", "", 0}).size(), 2u) << c.name;
    EXPECT_EQ(b.database()
                  .run("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() "
                       "AND indexname = 'questions_search_words'")
                  .rows.at(0)
                  .at(0)
                  .asInt(),
              c.indexed ? 1 : 0)
        << c.name;
  }
  admin->run("DROP DATABASE " + database + " WITH (FORCE)");
  admin->run("DROP ROLE " + role);
}

}  // namespace
}  // namespace veltrane::bank
