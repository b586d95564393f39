// The item bank: tests, questions with their revisions, administrations and
// each question's statistics per administration, in a SQLite file or on a
// PostgreSQL server (database.h).
//
// Invariants of a bank:
// 1. A question keeps its ID for ever; an edit adds revision r+1 and never
//    changes revision r. questions.current_revision is the newest one.
// 2. A statistics row belongs to the revision that was given (the key of
//    that administration) and is never changed after it was recorded.
// 3. A test is known by its name; position i of a test is always the same
//    question. A key letter that differs from the question's current one
//    makes a new revision of that question with the new key.
// 4. An administration is known by the content hash of its answer files: the
//    same files recorded again add nothing.
// 5. Every change runs in one transaction: a failure (or a killed process)
//    leaves the bank as it was.
// 6. The schema's version is in meta.schema_version; opening migrates an
//    older bank forward in one transaction and refuses a newer one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank/database.h"
#include "bank/pick_rules.h"
#include "bank/question.h"

namespace veltrane::bank {

using QuestionId = std::int64_t;

inline constexpr int kSchemaVersion = 3;
// r_it below this in an administration counts as a failure; two or more
// failures make a question "keeps failing".
inline constexpr double kFailingRit = 0.10;
inline constexpr int kFailuresToFlag = 2;

struct BankOptions {
  std::string user;          // who makes the changes (shown in conflicts); "" = the login name
  int waitMs = 5000;         // how long a lock held by another writer is waited for
  bool create = true;        // a missing SQLite file is created
  int schemaVersion = kSchemaVersion;  // migrate up to this one (tests of migration only)
  // Called for each item of a record, with its index, inside the record's
  // transaction once the item's new question or revision is written and
  // before its statistics row is (tests kill the process here to show a
  // record is all or nothing).
  std::function<void(int)> afterItemRecorded;
};

// The edit was based on an older revision than the question's newest one.
struct RevisionConflict : BankError {
  using BankError::BankError;
};

// A question as stored: its current (or asked-for) revision.
struct StoredQuestion {
  QuestionId id = 0;
  int revision = 0;
  bool typed = true;         // false: known only from a recorded test (key, no text)
  std::string key;           // accepted letters ("B", "BD"; "B/D" when versions of a test differ)
  Question question;
  std::string madeBy, madeAt;  // of this revision
};

// One question of one administration, as recorded.
struct ItemRecord {
  int position = 0;          // item number in the test (1-based)
  std::string key;
  int n = 0;
  double p = 0, rIt = 0, rIr = 0, alphaIfDeleted = 0;
  double blankShare = 0;     // proportion who left it blank
  double severalShare = 0;   // proportion with several marks (or an unreadable mark)
  std::vector<std::pair<char, double>> optionShares;  // 'A'.. and the proportion choosing it
  std::string flags;         // flagText codes, "" for none
  std::string decision;      // the regrade decisions on it, "" for none
  std::optional<double> raschB;  // logits, when computed and the item was not excluded
};

struct AdministrationRecord {
  std::string testName;
  std::string contentHash;   // of the answer files as given
  std::string source;        // the answer file names, for the teacher
  std::string date;          // YYYY-MM-DD the test was given
  std::string section;       // class or section, "" for none
  int students = 0;
  double mean = 0, sd = 0, reliability = 0;
  int optionCount = 0;       // letters A .. widest used
  std::vector<ItemRecord> items;  // scored items, by position
};

struct RecordOutcome {
  bool added = false;        // false: these files were recorded before
  std::int64_t administration = 0;
  std::string recordedAt;    // of the earlier record when !added
  int newQuestions = 0, newRevisions = 0;
};

struct ListQuery {
  std::string search;        // words anywhere in the text, topics or title (any case); "" = all
  std::string topic;         // one topic exactly (any case); "" = all
  int limit = 0;             // 0 = no limit
  // The newest administration's p within [minP, maxP]; a question never
  // given has no p and is left out when either is set.
  std::optional<double> minP{}, maxP{};
  // Last use (YYYY-MM-DD): last given on or after givenSince; not given on or
  // after notGivenSince (never given counts); never given at all.
  std::string givenSince{}, notGivenSince{};
  bool neverGiven = false;
};

struct ListedQuestion {
  QuestionId id = 0;
  int revision = 0;
  std::string topic;         // the first topic, "" for none
  std::string firstWords;    // the stem's first words (or "(not typed) TEST #N")
  int timesGiven = 0;
  std::optional<double> lastP;  // p of the newest administration
  std::string lastGiven;     // its date, "" when never given
  bool keepsFailing = false;  // see keepsFailing below
};

struct HistoryRow {
  QuestionId question = 0;
  int revision = 0;
  int position = 0;
  std::int64_t administration = 0;
  std::string test, date, section;
  int n = 0;
  double p = 0, rIt = 0, rIr = 0;
};

class Bank {
 public:
  // Opens (and creates, migrates) the bank at `where`: a SQLite file path or
  // a postgresql:// address. Throws BankError with a message for the teacher.
  static Bank open(const std::string& where, BankOptions options = {});
  // The whole-file check of an SQLite bank on a connection of its own, which
  // a window runs beside its list (opening checks only the header and
  // tables; a write checks the whole file first). "" when the file is sound
  // or the bank is a server's, else the message naming the damage.
  static std::string checkFile(const std::string& where, int waitMs = 5000);

  Dialect dialect() const { return db_->dialect(); }
  const std::string& name() const { return db_->name(); }
  int schemaVersion();

  // A new question (revision 1). Throws BankError when checkQuestion refuses it.
  QuestionId addQuestion(const Question& q);
  // Several new questions in one transaction: all are added or none (the
  // message names the first that checkQuestion refuses). IDs in order.
  std::vector<QuestionId> addQuestions(const std::vector<Question>& questions);
  // Revision `baseRevision` edited into revision baseRevision + 1, which is
  // returned. Throws RevisionConflict naming who made the newer revision and
  // when if the question moved on since baseRevision; nothing is changed then.
  int editQuestion(QuestionId id, int baseRevision, const Question& q);
  // The current revision, or the one asked for; nullopt when there is none.
  std::optional<StoredQuestion> question(QuestionId id, int revision = 0);

  // A test of these questions in this order (positions 1..n); the test is
  // made, or its positions replaced when it was never given.
  void saveTest(const std::string& name, const std::vector<QuestionId>& questions);
  // The questions of a test by position; empty when there is no such test.
  std::vector<QuestionId> testQuestions(const std::string& name);

  RecordOutcome record(const AdministrationRecord& administration);

  std::vector<ListedQuestion> list(const ListQuery& query);
  // Every typed question as the picking rules see it: its topics, its last
  // p and the days from its last administration to `section` (none when
  // `section` is "" or it was never given there) up to `today` (YYYY-MM-DD).
  std::vector<PickCandidate> pickCandidates(const std::string& section, const std::string& today);
  // Oldest administration first, then by position.
  std::vector<HistoryRow> questionHistory(QuestionId id);
  std::vector<HistoryRow> testHistory(const std::string& name);

  // A consistent copy of the whole bank as a new SQLite file (which must not
  // exist). SQLite: VACUUM INTO; PostgreSQL: every table read in one
  // read-only snapshot and written into the file.
  void backup(const std::filesystem::path& target);

  Database& database() { return *db_; }

 private:
  Bank(std::unique_ptr<Database> db, BankOptions options);
  void migrate();
  int storedVersion(bool& hasMeta);
  std::int64_t insertRevision(QuestionId id, int revision, const Question& q, bool typed, const std::string& key,
                              const std::string& now);
  void updateSearch(QuestionId id, const Question& q, bool typed, const std::string& title);
  void addWordIndex();
  // A recorded item's statistics row and the question it was given as.
  struct StatsRow {
    const ItemRecord* item;
    QuestionId question;
    std::int64_t revisionId;
  };
  void writeItemStats(std::int64_t adminId, const std::string& date, const std::vector<StatsRow>& rows);

  std::unique_ptr<Database> db_;
  BankOptions options_;
};

// Questions flagged "keeps failing" among `rows`: r_it under kFailingRit in
// kFailuresToFlag or more administrations.
std::vector<QuestionId> keepsFailing(const std::vector<HistoryRow>& rows);

// A version's answer file stem without its version letter, the name its
// test is recorded by ("SQ3A" -> "SQ3", scan's "Unit_5_A" -> "Unit_5"); ""
// when the stem does not end in a letter after at least one other character.
std::string withoutVersionLetter(const std::string& stem);

// SHA-256 of `bytes` as 64 lower-case hex digits.
std::string sha256Hex(const std::string& bytes);

}  // namespace veltrane::bank
