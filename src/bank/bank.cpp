/*
 * Stores questions, their revisions, tests and recorded administrations with per-item statistics,
 * in an SQLite file or a PostgreSQL database behind the Database interface. Opening runs migrate,
 * which applies the numbered schema steps in kMigrations up to the wanted version inside one write
 * transaction. Edits and changed keys insert a new revision row with its options, topics and
 * images, then advance questions.current_revision; they never rewrite an older revision.
 * updateSearch keeps the derived search columns and topic keys that list reads in step with the
 * current revision. record links an administration to the test's current revisions, and
 * writeItemStats stores its rows and updates each question's times given and last p.
 */
#include "bank/bank.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "bank/question_files.h"
#include "core/replace_file.h"

namespace veltrane::bank {

namespace {

using V = Value;

// The schema, one list of statements per version. @ID@ is the dialect's
// row-ID column, @BLOB@ its bytes type; everything else is common SQL.
const std::vector<std::vector<const char*>> kMigrations = {
    // 1: questions, revisions, tests, administrations, statistics.
    {
        "CREATE TABLE questions (id @ID@, current_revision BIGINT NOT NULL, typed BIGINT NOT NULL, "
        "made_at TEXT NOT NULL, made_by TEXT NOT NULL, times_given BIGINT NOT NULL DEFAULT 0, "
        "last_p DOUBLE PRECISION, last_given TEXT)",
        "CREATE TABLE revisions (id @ID@, question_id BIGINT NOT NULL REFERENCES questions(id), "
        "revision BIGINT NOT NULL, typed BIGINT NOT NULL, key_letters TEXT NOT NULL, option_count BIGINT NOT NULL, "
        "title TEXT NOT NULL, source_id TEXT NOT NULL, stem_html TEXT NOT NULL, keep_option_order BIGINT NOT NULL, "
        "notes TEXT NOT NULL, author TEXT NOT NULL, made_at TEXT NOT NULL, made_by TEXT NOT NULL, "
        "UNIQUE (question_id, revision))",
        "CREATE TABLE revision_options (revision_id BIGINT NOT NULL REFERENCES revisions(id), "
        "position BIGINT NOT NULL, html TEXT NOT NULL, correct BIGINT NOT NULL, keep_place BIGINT NOT NULL, "
        "PRIMARY KEY (revision_id, position))",
        "CREATE TABLE revision_topics (revision_id BIGINT NOT NULL REFERENCES revisions(id), "
        "position BIGINT NOT NULL, topic TEXT NOT NULL, PRIMARY KEY (revision_id, position))",
        "CREATE TABLE revision_images (revision_id BIGINT NOT NULL REFERENCES revisions(id), name TEXT NOT NULL, "
        "data @BLOB@ NOT NULL, PRIMARY KEY (revision_id, name))",
        "CREATE TABLE tests (id @ID@, name TEXT NOT NULL UNIQUE, made_at TEXT NOT NULL)",
        "CREATE TABLE test_items (test_id BIGINT NOT NULL REFERENCES tests(id), position BIGINT NOT NULL, "
        "question_id BIGINT NOT NULL REFERENCES questions(id), PRIMARY KEY (test_id, position))",
        "CREATE TABLE administrations (id @ID@, test_id BIGINT NOT NULL REFERENCES tests(id), "
        "content_hash TEXT NOT NULL UNIQUE, source TEXT NOT NULL, given_on TEXT NOT NULL, section TEXT NOT NULL, "
        "students BIGINT NOT NULL, mean DOUBLE PRECISION NOT NULL, sd DOUBLE PRECISION NOT NULL, "
        "reliability DOUBLE PRECISION NOT NULL, option_count BIGINT NOT NULL, recorded_at TEXT NOT NULL, "
        "recorded_by TEXT NOT NULL)",
        "CREATE TABLE item_stats (administration_id BIGINT NOT NULL REFERENCES administrations(id), "
        "position BIGINT NOT NULL, question_id BIGINT NOT NULL REFERENCES questions(id), "
        "revision_id BIGINT NOT NULL REFERENCES revisions(id), key_letters TEXT NOT NULL, n BIGINT NOT NULL, "
        "p DOUBLE PRECISION NOT NULL, r_it DOUBLE PRECISION NOT NULL, r_ir DOUBLE PRECISION NOT NULL, "
        "alpha_if_deleted DOUBLE PRECISION NOT NULL, blank_share DOUBLE PRECISION NOT NULL, "
        "several_share DOUBLE PRECISION NOT NULL, option_shares TEXT NOT NULL, flags TEXT NOT NULL, "
        "decision TEXT NOT NULL, rasch_b DOUBLE PRECISION, PRIMARY KEY (administration_id, position))",
        "CREATE INDEX item_stats_question ON item_stats (question_id)",
        "CREATE INDEX administrations_test ON administrations (test_id)",
    },
    // 2: what `bank list` searches and shows, kept beside each question
    // (filled for the questions already there by fillSearchColumns).
    {
        "ALTER TABLE questions ADD COLUMN search_text TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE questions ADD COLUMN first_topic TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE questions ADD COLUMN first_words TEXT NOT NULL DEFAULT ''",
        "CREATE TABLE question_topics (question_id BIGINT NOT NULL REFERENCES questions(id), topic_key TEXT NOT NULL, PRIMARY KEY (question_id, topic_key))",
        "CREATE INDEX question_topics_key ON question_topics (topic_key)",
    },
    // 3: the list's count of a question's failures read from the index
    // alone, however often it was given; on PostgreSQL, an index for the
    // words searched (addWordIndex).
    {
        "CREATE INDEX item_stats_failing ON item_stats (question_id, r_it)",
        "DROP INDEX item_stats_question",
    },
};

// Every table with its columns, parents before children (the backup copies
// them in this order).
const std::vector<std::pair<const char*, const char*>> kTables = {
    {"questions",
     "id, current_revision, typed, made_at, made_by, times_given, last_p, last_given, search_text, first_topic, "
     "first_words"},
    {"revisions",
     "id, question_id, revision, typed, key_letters, option_count, title, source_id, stem_html, keep_option_order, "
     "notes, author, made_at, made_by"},
    {"revision_options", "revision_id, position, html, correct, keep_place"},
    {"revision_topics", "revision_id, position, topic"},
    {"revision_images", "revision_id, name, data"},
    {"question_topics", "question_id, topic_key"},
    {"tests", "id, name, made_at"},
    {"test_items", "test_id, position, question_id"},
    {"administrations",
     "id, test_id, content_hash, source, given_on, section, students, mean, sd, reliability, option_count, "
     "recorded_at, recorded_by"},
    {"item_stats",
     "administration_id, position, question_id, revision_id, key_letters, n, p, r_it, r_ir, alpha_if_deleted, "
     "blank_share, several_share, option_shares, flags, decision, rasch_b"},
};

// Replaces every @ID@ and @BLOB@ token with the dialect's type. Example: on PostgreSQL "id @ID@"
// becomes "id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY".
std::string dialectSql(const char* sql, Dialect d) {
  std::string s = sql;
  auto replace = [&](const std::string& token, const char* sqlite, const char* postgres) {
    for (std::size_t at; (at = s.find(token)) != std::string::npos;)
      s.replace(at, token.size(), d == Dialect::Sqlite ? sqlite : postgres);
  };
  replace("@ID@", "INTEGER PRIMARY KEY", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  replace("@BLOB@", "BLOB", "BYTEA");
  return s;
}

// gmtime_r gives UTC, so stamps read the same whichever machine wrote them.
std::string nowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buffer;
}

std::string loginName() {
  // Uses USER when set and non-empty, then the login name, then "unknown".
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const char* name = ::getlogin(); name && *name) return name;
  return "unknown";
}

// Finds the space ending the `words`-th word. Example: "a b c d" with 2 words finds spaces at 1
// and then 3, giving "a b ...". Text with no more spaces than that is returned whole.
std::string firstWords(const std::string& text, int words) {
  std::size_t at = 0;
  for (int w = 0; w < words && at != std::string::npos; ++w) {
    at = text.find(' ', at == 0 ? 0 : at + 1);
  }
  return at == std::string::npos ? text : text.substr(0, at) + " ...";
}

// LIKE's own characters escaped with '\'.
std::string likePattern(const std::string& word) {
  // Example: "50%" becomes "%50\%%", which matches the literal text anywhere in a value under
  // ESCAPE '\'.
  std::string p = "%";
  for (char c : word) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The appended space flushes the last word. Words are split on any whitespace and lowercased in
  // ASCII.
  for (char c : text + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(lowerAscii(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

std::string sharesText(const std::vector<std::pair<char, double>>& shares) {
  std::string text;
  for (const auto& [letter, share] : shares) {
    if (!text.empty()) text += ';';
    char buffer[40];
    // Example: shares {('A', 0.25), ('B', 0.5)} become "A=0.25;B=0.5"; %.6g keeps six significant
    // digits.
    std::snprintf(buffer, sizeof buffer, "%c=%.6g", letter, share);
    text += buffer;
  }
  return text;
}

// The key letters a question's options give ("BD"), and the other way.
std::string keyOf(const Question& q) { return acceptedLetters(q); }
// Drops every '+' from a key. Example: "B+D" becomes "BD", the form compared with stored
// key_letters.
std::string plainKey(const std::string& key) {
  std::string k;
  for (char c : key)
    if (c != '+') k += c;
  return k;
}

}  // namespace

Bank::Bank(std::unique_ptr<Database> db, BankOptions options) : db_(std::move(db)), options_(std::move(options)) {
  // An empty user is filled in from the login, so made_by and recorded_by are never left empty.
  if (options_.user.empty()) options_.user = loginName();
}

Bank Bank::open(const std::string& where, BankOptions options) {
  // A PostgreSQL URL opens a server connection; anything else is treated as an SQLite path.
  std::unique_ptr<Database> db =
      isPostgresUrl(where) ? openPostgres(where, options.waitMs) : openSqlite(where, options.create, options.waitMs);
  Bank bank(std::move(db), std::move(options));
  // The schema is brought up to date before the bank is handed out, so every other method can rely
  // on the current tables.
  bank.migrate();
  return bank;
}

std::string Bank::checkFile(const std::string& where, int waitMs) {
  // Only SQLite files are checked here; a server bank always returns an empty message.
  if (isPostgresUrl(where)) return {};
  try {
    // The file is opened without creating it. An empty return means the check passed; otherwise
    // the BankError text is returned.
    openSqlite(where, false, waitMs)->checkWhole();
    return {};
  } catch (const BankError& e) {
    return e.what();
  }
}

int Bank::schemaVersion() {
  const Result r = db_->run("SELECT value FROM meta WHERE name = 'schema_version'");
  // A meta table without a schema_version row reads as version 0.
  return r.rows.empty() ? 0 : static_cast<int>(r.rows[0][0].asInt());
}

int Bank::storedVersion(bool& hasMeta) {
  const Dialect d = db_->dialect();
  // Looks for the meta table in the dialect's catalog. On PostgreSQL the search is limited to the
  // current schema.
  hasMeta = d == Dialect::Sqlite
                ? !db_->run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'").rows.empty()
                : !db_->run("SELECT 1 FROM information_schema.tables WHERE table_name = 'meta' "
                            "AND table_schema = current_schema()")
                       .rows.empty();
  if (hasMeta) return schemaVersion();
  // An SQLite file that has tables but no meta table belongs to something else, so it is refused
  // rather than given the bank's tables. A file with no tables at all counts as a new bank.
  if (d == Dialect::Sqlite && !db_->run("SELECT 1 FROM sqlite_master").rows.empty())
    throw BankError("the file " + db_->name() + " is a database but not an item bank; it was left as it is");
  return 0;
}

void Bank::migrate() {
  const Dialect d = db_->dialect();
  // The stored version is lowered to kSchemaVersion, so a bank can be stopped at an earlier schema
  // but never taken past what this code knows.
  const int target = std::min(options_.schemaVersion, kSchemaVersion);
  auto refuseNewer = [&](int version) {
    if (version > kSchemaVersion)
      throw BankError("the bank " + db_->name() + " was made by a newer Veltrane (schema version " +
                      std::to_string(version) + "; this one reads up to " + std::to_string(kSchemaVersion) +
                      "); it was left as it is");
  };
  // A bank that needs nothing is only read: opening it waits for no writer.
  bool hasMeta = false;
  int version = storedVersion(hasMeta);
  refuseNewer(version);
  // The first check runs outside any transaction, so opening an up-to-date bank takes no write
  // lock.
  if (version >= target) return;
  Transaction tx(*db_, true);
  // Two programs opening a new server bank at once: one makes the tables.
  if (d == Dialect::Postgres) db_->run("SELECT pg_advisory_xact_lock(727011)");
  // The version is read again under the write transaction, because another program may have
  // migrated in the meantime; if it did, this one leaves without changes.
  version = storedVersion(hasMeta);
  refuseNewer(version);
  if (version >= target) return;
  // The meta table is created only for a new bank; its row is inserted or updated at the end.
  if (!hasMeta) db_->run("CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
  // Steps run in order, with step v at kMigrations[v - 1]. Example: stored 1 and target 3 apply
  // steps 2 and then 3 in the same transaction.
  for (int v = version + 1; v <= target; ++v) {
    for (const char* sql : kMigrations[static_cast<std::size_t>(v - 1)]) db_->run(dialectSql(sql, d));
    // The trigram index exists only on PostgreSQL and is added as part of step 3.
    if (v == 3 && d == Dialect::Postgres) addWordIndex();
    // Step 2 adds empty search columns, so each existing question's columns are filled from its
    // current revision.
    if (v == 2) {
      // The search columns of the questions already there.
      const Result rows = db_->run("SELECT id FROM questions");
      for (const Row& row : rows.rows) {
        const QuestionId id = row[0].asInt();
        const Result cur = db_->run(
            "SELECT r.id, r.typed, r.title, r.stem_html FROM questions q JOIN revisions r ON r.question_id = q.id "
            "AND r.revision = q.current_revision WHERE q.id = ?",
            {V::of(id)});
        Question q;
        q.title = cur.rows[0][2].asText();
        q.stemHtml = cur.rows[0][3].asText();
        for (const Row& t : db_->run("SELECT topic FROM revision_topics WHERE revision_id = ? ORDER BY position",
                                     {cur.rows[0][0]})
                                .rows)
          q.topics.push_back(t[0].asText());
        for (const Row& o : db_->run("SELECT html FROM revision_options WHERE revision_id = ? ORDER BY position",
                                     {cur.rows[0][0]})
                                .rows)
          q.options.push_back({o[0].asText(), false, false});
        updateSearch(id, q, cur.rows[0][1].asInt() != 0, q.title);
      }
    }
  }
  // A new bank gets its version row; an existing one has its version updated in place.
  if (version == 0)
    db_->run("INSERT INTO meta (name, value) VALUES ('schema_version', ?)", {V::of(std::to_string(target))});
  else
    db_->run("UPDATE meta SET value = ? WHERE name = 'schema_version'", {V::of(std::to_string(target))});
  // The commit makes the schema steps and the new version visible together.
  tx.commit();
}

// A search for words is `search_text LIKE '%word%'`, which reads every
// question unless the server has pg_trgm (PostgreSQL's contrib package; a
// trusted extension, so a login that may create in the database may add it)
// for a trigram index. Without the extension, or the right to add it, the
// bank works as before: the savepoint undoes the attempt and nothing else.
void Bank::addWordIndex() {
  // On PostgreSQL a failed statement stops the whole transaction until a rollback. The savepoint
  // limits the damage to this attempt, so the migration can still commit.
  db_->run("SAVEPOINT word_index");
  try {
    db_->run("CREATE EXTENSION IF NOT EXISTS pg_trgm");
    db_->run("CREATE INDEX IF NOT EXISTS questions_search_words ON questions USING gin (search_text gin_trgm_ops)");
    db_->run("RELEASE SAVEPOINT word_index");
  } catch (const DbError& e) {
    // A lost connection cannot be rolled back to a savepoint, so it is passed on.
    if (e.kind == DbError::Kind::Connection) throw;
    db_->run("ROLLBACK TO SAVEPOINT word_index");
  }
}

// Returns the new revisions.id, which the option, topic and image rows point to. The key is passed
// separately so that untyped questions, which have no options, still store their key.
std::int64_t Bank::insertRevision(QuestionId id, int revision, const Question& q, bool typed, const std::string& key,
                                  const std::string& now) {
  const Result r = db_->run(
      "INSERT INTO revisions (question_id, revision, typed, key_letters, option_count, title, source_id, stem_html, "
      "keep_option_order, notes, author, made_at, made_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "RETURNING id",
      {V::of(id), V::of(revision), V::of(typed ? 1 : 0), V::of(key), V::of(static_cast<int>(q.options.size())),
       V::of(q.title), V::of(q.sourceId), V::of(q.stemHtml), V::of(q.keepOptionOrder ? 1 : 0), V::of(q.notes),
       V::of(q.author), V::of(now), V::of(options_.user)});
  const std::int64_t revisionId = r.rows.at(0).at(0).asInt();
  // Options and topics get 1-based positions, which the readers sort by.
  for (std::size_t i = 0; i < q.options.size(); ++i)
    db_->run("INSERT INTO revision_options (revision_id, position, html, correct, keep_place) VALUES (?, ?, ?, ?, ?)",
             {V::of(revisionId), V::of(static_cast<int>(i) + 1), V::of(q.options[i].html),
              V::of(q.options[i].correct ? 1 : 0), V::of(q.options[i].keepPlace ? 1 : 0)});
  for (std::size_t i = 0; i < q.topics.size(); ++i)
    db_->run("INSERT INTO revision_topics (revision_id, position, topic) VALUES (?, ?, ?)",
             {V::of(revisionId), V::of(static_cast<int>(i) + 1), V::of(q.topics[i])});
  for (const auto& [file, bytes] : q.images)
    db_->run("INSERT INTO revision_images (revision_id, name, data) VALUES (?, ?, ?)",
             {V::of(revisionId), V::of(file), V::blob(bytes)});
  return revisionId;
}

// search_text is the lowercased title, stem text, option texts and topics, which list matches
// words against. first_words shows the stem's first 8 words for typed questions and "(not typed) "
// plus the title otherwise.
void Bank::updateSearch(QuestionId id, const Question& q, bool typed, const std::string& title) {
  std::string stem = plainText(q.stemHtml);
  std::string search = title + " " + stem;
  for (const auto& o : q.options) search += " " + plainText(o.html);
  for (const auto& t : q.topics) search += " " + t;
  const std::string shown = typed ? firstWords(stem, 8) : "(not typed) " + title;
  db_->run("UPDATE questions SET search_text = ?, first_topic = ?, first_words = ? WHERE id = ?",
           {V::of(lowerAscii(search)), V::of(q.topics.empty() ? std::string() : q.topics.front()), V::of(shown),
            V::of(id)});
  // Topic keys are replaced wholesale. The lowercased keys pass through a set, so "Algebra" and
  // "algebra" give one row and the (question_id, topic_key) key is never repeated.
  db_->run("DELETE FROM question_topics WHERE question_id = ?", {V::of(id)});
  std::set<std::string> keys;
  for (const auto& t : q.topics) keys.insert(lowerAscii(t));
  for (const auto& k : keys)
    db_->run("INSERT INTO question_topics (question_id, topic_key) VALUES (?, ?)", {V::of(id), V::of(k)});
}

QuestionId Bank::addQuestion(const Question& q) { return addQuestions({q}).at(0); }

std::vector<QuestionId> Bank::addQuestions(const std::vector<Question>& questions) {
  // Every question is checked before the transaction starts, so one bad question leaves nothing
  // added. With several, the message names its 1-based place in the batch.
  for (std::size_t i = 0; i < questions.size(); ++i)
    if (const std::string why = checkQuestion(questions[i]); !why.empty())
      throw BankError(questions.size() == 1 ? "the question " + why
                                            : "question " + std::to_string(i + 1) + " of " +
                                                  std::to_string(questions.size()) + " " + why);
  const std::string now = nowText();
  std::vector<QuestionId> ids;
  Transaction tx(*db_, true);
  for (const Question& q : questions) {
    // Each new question starts as typed revision 1, with its key taken from its options.
    const QuestionId id =
        db_->run("INSERT INTO questions (current_revision, typed, made_at, made_by) VALUES (1, 1, ?, ?) RETURNING id",
                 {V::of(now), V::of(options_.user)})
            .rows.at(0)
            .at(0)
            .asInt();
    insertRevision(id, 1, q, true, keyOf(q), now);
    updateSearch(id, q, true, q.title);
    ids.push_back(id);
  }
  tx.commit();
  return ids;
}

// Optimistic concurrency: the edit succeeds only if the current revision is still `baseRevision`,
// and it then becomes baseRevision + 1.
int Bank::editQuestion(QuestionId id, int baseRevision, const Question& q) {
  if (const std::string why = checkQuestion(q); !why.empty())
    throw BankError("question " + std::to_string(id) + " " + why);
  const std::string now = nowText();
  Transaction tx(*db_, true);
  // Builds the message naming who made the current revision and when; it is read only once a
  // conflict is known.
  auto conflict = [&]() -> RevisionConflict {
    const Result r = db_->run(
        "SELECT r.revision, r.made_by, r.made_at FROM questions q JOIN revisions r ON r.question_id = q.id "
        "AND r.revision = q.current_revision WHERE q.id = ?",
        {V::of(id)});
    const Row& row = r.rows.at(0);
    return RevisionConflict("question " + std::to_string(id) + " was changed by " + row[1].asText() + " on " +
                            row[2].asText() + " (revision " + row[0].asText() + ") after revision " +
                            std::to_string(baseRevision) + " that this edit started from; the edit was not saved");
  };
  const Result cur = db_->run("SELECT current_revision FROM questions WHERE id = ?", {V::of(id)});
  if (cur.rows.empty()) throw BankError("there is no question " + std::to_string(id));
  // The quick check gives the conflict message without writing anything.
  if (cur.rows[0][0].asInt() != baseRevision) throw conflict();
  // Compare and set: of two writers that read the same revision, the
  // second finds it moved on (PostgreSQL re-reads the row once the first
  // commits) and changes nothing.
  const Result moved = db_->run("UPDATE questions SET current_revision = ?, typed = 1 WHERE id = ? AND current_revision = ?",
                                {V::of(baseRevision + 1), V::of(id), V::of(baseRevision)});
  if (moved.changed != 1) throw conflict();
  insertRevision(id, baseRevision + 1, q, true, keyOf(q), now);
  updateSearch(id, q, true, q.title);
  tx.commit();
  return baseRevision + 1;
}

// Revision 0 selects the current revision through the CASE. A missing question or revision gives
// nullopt.
std::optional<StoredQuestion> Bank::question(QuestionId id, int revision) {
  const Result r = db_->run(
      "SELECT r.id, r.revision, r.typed, r.key_letters, r.title, r.source_id, r.stem_html, r.keep_option_order, "
      "r.notes, r.author, r.made_at, r.made_by FROM questions q JOIN revisions r ON r.question_id = q.id "
      "AND r.revision = CASE WHEN ? = 0 THEN q.current_revision ELSE ? END WHERE q.id = ?",
      {V::of(revision), V::of(revision), V::of(id)});
  if (r.rows.empty()) return std::nullopt;
  const Row& row = r.rows[0];
  StoredQuestion s;
  s.id = id;
  s.revision = static_cast<int>(row[1].asInt());
  s.typed = row[2].asInt() != 0;
  s.key = row[3].asText();
  s.question.title = row[4].asText();
  s.question.sourceId = row[5].asText();
  s.question.stemHtml = row[6].asText();
  s.question.keepOptionOrder = row[7].asInt() != 0;
  s.question.notes = row[8].asText();
  s.question.author = row[9].asText();
  s.madeAt = row[10].asText();
  s.madeBy = row[11].asText();
  const std::vector<Value> rev = {row[0]};
  for (const Row& o :
       db_->run("SELECT html, correct, keep_place FROM revision_options WHERE revision_id = ? ORDER BY position", rev)
           .rows)
    s.question.options.push_back({o[0].asText(), o[1].asInt() != 0, o[2].asInt() != 0});
  for (const Row& t : db_->run("SELECT topic FROM revision_topics WHERE revision_id = ? ORDER BY position", rev).rows)
    s.question.topics.push_back(t[0].asText());
  for (const Row& i : db_->run("SELECT name, data FROM revision_images WHERE revision_id = ?", rev).rows)
    s.question.images[i[0].asText()] = i[1].text;
  return s;
}

// Creates the test or replaces its question list. All of it runs in one transaction, so a refusal
// or an unknown question leaves the old list in place.
void Bank::saveTest(const std::string& name, const std::vector<QuestionId>& questions) {
  Transaction tx(*db_, true);
  const Result t = db_->run("SELECT id FROM tests WHERE name = ?", {V::of(name)});
  std::int64_t testId = 0;
  if (t.rows.empty()) {
    testId = db_->run("INSERT INTO tests (name, made_at) VALUES (?, ?) RETURNING id", {V::of(name), V::of(nowText())})
                 .rows.at(0)
                 .at(0)
                 .asInt();
  } else {
    testId = t.rows[0][0].asInt();
    // Once a test has an administration its items are fixed, because recorded statistics point to
    // their positions.
    if (!db_->run("SELECT 1 FROM administrations WHERE test_id = ?", {V::of(testId)}).rows.empty())
      throw BankError("the test " + name + " was given already: its questions stay as they were");
    db_->run("DELETE FROM test_items WHERE test_id = ?", {V::of(testId)});
  }
  // Positions are 1-based in the given order, and each ID must name an existing question.
  for (std::size_t i = 0; i < questions.size(); ++i) {
    if (db_->run("SELECT 1 FROM questions WHERE id = ?", {V::of(questions[i])}).rows.empty())
      throw BankError("there is no question " + std::to_string(questions[i]));
    db_->run("INSERT INTO test_items (test_id, position, question_id) VALUES (?, ?, ?)",
             {V::of(testId), V::of(static_cast<int>(i) + 1), V::of(questions[i])});
  }
  tx.commit();
}

// An unknown test name gives an empty list.
std::vector<QuestionId> Bank::testQuestions(const std::string& name) {
  std::vector<QuestionId> ids;
  for (const Row& row : db_->run("SELECT ti.question_id FROM test_items ti JOIN tests t ON t.id = ti.test_id "
                                 "WHERE t.name = ? ORDER BY ti.position",
                                 {V::of(name)})
                            .rows)
    ids.push_back(row[0].asInt());
  return ids;
}

// Recording is keyed by content hash: the same answers recorded again return the earlier
// administration and its time, with nothing written and `added` left unset.
RecordOutcome Bank::record(const AdministrationRecord& a) {
  RecordOutcome outcome;
  const std::string now = nowText();
  Transaction tx(*db_, true);
  const Result seen =
      db_->run("SELECT id, recorded_at FROM administrations WHERE content_hash = ?", {V::of(a.contentHash)});
  if (!seen.rows.empty()) {
    outcome.administration = seen.rows[0][0].asInt();
    outcome.recordedAt = seen.rows[0][1].asText();
    return outcome;
  }
  const Result t = db_->run("SELECT id FROM tests WHERE name = ?", {V::of(a.testName)});
  // A test first seen in a recording is created with no items; its questions are added below by
  // position.
  const std::int64_t testId =
      t.rows.empty() ? db_->run("INSERT INTO tests (name, made_at) VALUES (?, ?) RETURNING id",
                                {V::of(a.testName), V::of(now)})
                           .rows.at(0)
                           .at(0)
                           .asInt()
                     : t.rows[0][0].asInt();
  struct Current {
    QuestionId question = 0;
    int revision = 0;
    std::int64_t revisionId = 0;
    std::string key;
    bool typed = false;
  };
  // Maps each test position to its question's current revision and key, which decides below
  // whether an item needs a new question or revision.
  std::map<int, Current> byPosition;
  for (const Row& row : db_->run("SELECT ti.position, q.id, q.current_revision, r.id, r.key_letters, r.typed "
                                 "FROM test_items ti JOIN questions q ON q.id = ti.question_id "
                                 "JOIN revisions r ON r.question_id = q.id AND r.revision = q.current_revision "
                                 "WHERE ti.test_id = ?",
                                 {V::of(testId)})
                            .rows)
    byPosition[static_cast<int>(row[0].asInt())] = {row[1].asInt(), static_cast<int>(row[2].asInt()), row[3].asInt(),
                                                    row[4].asText(), row[5].asInt() != 0};
  const std::int64_t adminId =
      db_->run("INSERT INTO administrations (test_id, content_hash, source, given_on, section, students, mean, sd, "
               "reliability, option_count, recorded_at, recorded_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
               "RETURNING id",
               {V::of(testId), V::of(a.contentHash), V::of(a.source), V::of(a.date), V::of(a.section),
                V::of(a.students), V::of(a.mean), V::of(a.sd), V::of(a.reliability), V::of(a.optionCount), V::of(now),
                V::of(options_.user)})
          .rows.at(0)
          .at(0)
          .asInt();
  outcome.administration = adminId;
  std::vector<StatsRow> rows;
  rows.reserve(a.items.size());
  int index = 0;
  for (const ItemRecord& item : a.items) {
    const std::string key = plainKey(item.key);
    auto found = byPosition.find(item.position);
    Current cur;
    // A position the test lacks gets an untyped question titled "<test> #<position>", holding only
    // its key, and is linked to the test at that position.
    if (found == byPosition.end()) {
      // A question known only by its place in this test and its key.
      cur.question = db_->run("INSERT INTO questions (current_revision, typed, made_at, made_by) VALUES (1, 0, ?, ?) "
                              "RETURNING id",
                              {V::of(now), V::of(options_.user)})
                         .rows.at(0)
                         .at(0)
                         .asInt();
      Question q;
      q.title = a.testName + " #" + std::to_string(item.position);
      cur.revision = 1;
      cur.revisionId = insertRevision(cur.question, 1, q, false, key, now);
      cur.key = key;
      updateSearch(cur.question, q, false, q.title);
      db_->run("INSERT INTO test_items (test_id, position, question_id) VALUES (?, ?, ?)",
               {V::of(testId), V::of(item.position), V::of(cur.question)});
      ++outcome.newQuestions;
    } else {
      cur = found->second;
      // A changed key makes a new revision copied from the current one, with the correct flags
      // taken from the new letters. Example: key "BD" on 4 options marks options B and D correct.
      // A missing revision gives an empty question.
      if (cur.key != key) {
        // The key changed: the question as given now is a new revision.
        std::optional<StoredQuestion> old = question(cur.question, cur.revision);
        Question q = old ? old->question : Question{};
        for (std::size_t o = 0; o < q.options.size(); ++o)
          q.options[o].correct = key.find(static_cast<char>('A' + o)) != std::string::npos;
        cur.revision += 1;
        cur.revisionId = insertRevision(cur.question, cur.revision, q, cur.typed, key, now);
        cur.key = key;
        db_->run("UPDATE questions SET current_revision = ? WHERE id = ?", {V::of(cur.revision), V::of(cur.question)});
        ++outcome.newRevisions;
      }
    }
    // The rows point into `a.items`, which outlives this call's use of them.
    rows.push_back({&item, cur.question, cur.revisionId});
    // The optional callback gets each item's 0-based index after it is handled.
    if (options_.afterItemRecorded) options_.afterItemRecorded(index);
    ++index;
  }
  // The statistics are written in the same transaction, so an administration never exists without
  // its rows.
  writeItemStats(adminId, a.date, rows);
  tx.commit();
  outcome.added = true;
  return outcome;
}

// Many rows a statement: a record is a few round trips to a server however
// long the test (200 rows of 16 values stay far below both databases' limits
// on bound values).
void Bank::writeItemStats(std::int64_t adminId, const std::string& date, const std::vector<StatsRow>& rows) {
  // Example: 450 items take three INSERTs of 200, 200 and 50 rows, each row binding 16 values in
  // column order.
  constexpr std::size_t kRowsAStatement = 200;
  for (std::size_t from = 0; from < rows.size(); from += kRowsAStatement) {
    const std::size_t to = std::min(rows.size(), from + kRowsAStatement);
    std::string sql =
        "INSERT INTO item_stats (administration_id, position, question_id, revision_id, key_letters, n, p, r_it, "
        "r_ir, alpha_if_deleted, blank_share, several_share, option_shares, flags, decision, rasch_b) VALUES ";
    std::vector<Value> params;
    params.reserve((to - from) * 16);
    for (std::size_t i = from; i < to; ++i) {
      const ItemRecord& item = *rows[i].item;
      if (i != from) sql += ", ";
      sql += "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
      for (Value& v : std::vector<Value>{
               V::of(adminId), V::of(item.position), V::of(rows[i].question), V::of(rows[i].revisionId),
               V::of(item.key), V::of(item.n), V::of(item.p), V::of(item.rIt), V::of(item.rIr),
               V::of(item.alphaIfDeleted), V::of(item.blankShare), V::of(item.severalShare),
               V::of(sharesText(item.optionShares)), V::of(item.flags), V::of(item.decision),
               item.raschB ? V::of(*item.raschB) : V::null()})
        params.push_back(std::move(v));
    }
    db_->run(sql, params);
  }
  // Each question given once more (twice when the test holds it twice); the
  // newest administration gives its last p, the later place's when twice.
  std::map<QuestionId, std::pair<int, double>> given;
  // Each appearance of a question adds one to its count, and its p is overwritten, so the later
  // position's p wins.
  for (const StatsRow& r : rows) {
    auto& [times, p] = given[r.question];
    ++times;
    p = r.item->p;
  }
  auto it = given.begin();
  while (it != given.end()) {
    // The VALUES list's columns are named column1..column3 (id, count, p). last_p and last_given
    // change only when the stored date is empty or not after this one, so recording an older
    // administration later leaves the newer p in place. Dates compare as text, which orders
    // YYYY-MM-DD correctly.
    std::string sql =
        "UPDATE questions SET times_given = times_given + v.column2, "
        "last_p = CASE WHEN last_given IS NULL OR last_given <= ? THEN v.column3 ELSE last_p END, "
        "last_given = CASE WHEN last_given IS NULL OR last_given <= ? THEN ? ELSE last_given END FROM (VALUES ";
    // The three date values come first because their placeholders come before the VALUES rows.
    std::vector<Value> params = {V::of(date), V::of(date), V::of(date)};
    for (std::size_t n = 0; n < kRowsAStatement && it != given.end(); ++n, ++it) {
      sql += n == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
      params.push_back(V::of(it->first));
      params.push_back(V::of(it->second.first));
      params.push_back(V::of(it->second.second));
    }
    db_->run(sql + ") AS v WHERE questions.id = v.column1", params);
  }
}

// Builds one SELECT whose placeholders are bound in the order they appear. Every search word must
// appear in search_text, the other filters are ANDed, and results come in ID order.
std::vector<ListedQuestion> Bank::list(const ListQuery& query) {
  // The failures are counted per listed question from item_stats' index on
  // (question_id, r_it) alone, so a narrow search stays cheap on a large
  // bank and an often-given question costs no more than a new one.
  std::string sql =
      "SELECT id, current_revision, first_topic, first_words, times_given, last_p, last_given, "
      "(SELECT COUNT(*) FROM item_stats s WHERE s.question_id = q.id AND s.r_it < ?) FROM questions q WHERE 1 = 1";
  // The failure threshold is bound first because its placeholder sits in the subquery, ahead of
  // the filters.
  std::vector<Value> params = {V::of(kFailingRit)};
  for (const std::string& word : splitWords(query.search)) {
    sql += " AND search_text LIKE ? ESCAPE '\\'";
    params.push_back(V::of(likePattern(word)));
  }
  if (!query.topic.empty()) {
    // Driven by the topic's index: a topic holds a small part of the bank.
    // PostgreSQL would rather read the whole table than look up a topic's
    // few thousand ids unless they come as an array.
    sql += db_->dialect() == Dialect::Postgres
               ? " AND id = ANY(ARRAY(SELECT question_id FROM question_topics WHERE topic_key = ?))"
               : " AND id IN (SELECT question_id FROM question_topics WHERE topic_key = ?)";
    // Topics are matched through their lowercased key, so the filter ignores ASCII case.
    params.push_back(V::of(lowerAscii(query.topic)));
  }
  if (query.minP) {
    sql += " AND last_p >= ?";
    params.push_back(V::of(*query.minP));
  }
  if (query.maxP) {
    sql += " AND last_p <= ?";
    params.push_back(V::of(*query.maxP));
  }
  if (!query.givenSince.empty()) {
    sql += " AND last_given >= ?";
    params.push_back(V::of(query.givenSince));
  }
  if (!query.notGivenSince.empty()) {
    sql += " AND (last_given IS NULL OR last_given < ?)";
    params.push_back(V::of(query.notGivenSince));
  }
  if (query.neverGiven) sql += " AND last_given IS NULL";
  sql += " ORDER BY id";
  // A limit of 0 or less means no limit.
  if (query.limit > 0) {
    sql += " LIMIT ?";
    params.push_back(V::of(query.limit));
  }
  std::vector<ListedQuestion> listed;
  for (const Row& row : db_->run(sql, params).rows) {
    ListedQuestion l;
    l.id = row[0].asInt();
    l.revision = static_cast<int>(row[1].asInt());
    l.topic = row[2].asText();
    l.firstWords = row[3].asText();
    l.timesGiven = static_cast<int>(row[4].asInt());
    // A question never given leaves lastP unset rather than taking a number.
    if (!row[5].isNull()) l.lastP = row[5].asReal();
    l.lastGiven = row[6].asText();
    // The question is flagged once its number of rows with r_it below kFailingRit reaches
    // kFailuresToFlag.
    l.keepsFailing = row[7].asInt() >= kFailuresToFlag;
    listed.push_back(std::move(l));
  }
  return listed;
}

namespace {

// The trailing space lets a WHERE clause be appended directly.
const char* const kHistorySelect =
    "SELECT s.question_id, r.revision, s.position, a.id, t.name, a.given_on, a.section, s.n, s.p, s.r_it, s.r_ir "
    "FROM item_stats s JOIN administrations a ON a.id = s.administration_id JOIN tests t ON t.id = a.test_id "
    "JOIN revisions r ON r.id = s.revision_id ";

// The fields are filled in the SELECT's column order.
std::vector<HistoryRow> historyRows(const Result& r) {
  std::vector<HistoryRow> rows;
  for (const Row& row : r.rows)
    rows.push_back({row[0].asInt(), static_cast<int>(row[1].asInt()), static_cast<int>(row[2].asInt()),
                    row[3].asInt(), row[4].asText(), row[5].asText(), row[6].asText(),
                    static_cast<int>(row[7].asInt()), row[8].asReal(), row[9].asReal(), row[10].asReal()});
  return rows;
}

}  // namespace

namespace {

// Days since 1970-01-01 of a YYYY-MM-DD date; nothing for another text.
std::optional<int> dayNumber(const std::string& date) {
  int y = 0, m = 0, d = 0;
  // At least 10 characters must parse as year-month-day, and anything after them (such as a time)
  // is ignored.
  if (date.size() < 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  // ok() rejects impossible dates such as month 13 or day 31 of a 30-day month.
  if (!ymd.ok()) return std::nullopt;
  return static_cast<int>(std::chrono::sys_days{ymd}.time_since_epoch().count());
}

}  // namespace

// Only typed questions are offered, identified by their IDs as text, with the current revision's
// topics in order.
std::vector<PickCandidate> Bank::pickCandidates(const std::string& section, const std::string& today) {
  std::vector<PickCandidate> out;
  std::map<QuestionId, std::size_t> at;
  for (const Row& row : db_->run("SELECT id, last_p FROM questions WHERE typed = 1 ORDER BY id").rows) {
    PickCandidate c;
    c.id = std::to_string(row[0].asInt());
    if (row[1].kind != Value::Kind::Null) c.lastP = row[1].asReal();
    at[row[0].asInt()] = out.size();
    out.push_back(std::move(c));
  }
  for (const Row& row : db_->run("SELECT q.id, t.topic FROM questions q JOIN revisions r ON r.question_id = q.id "
                                 "AND r.revision = q.current_revision JOIN revision_topics t ON t.revision_id = r.id "
                                 "WHERE q.typed = 1 ORDER BY q.id, t.position")
                            .rows)
    if (const auto it = at.find(row[0].asInt()); it != at.end()) out[it->second].topics.push_back(row[1].asText());
  const std::optional<int> now = dayNumber(today);
  // Days since last given are filled only when a section is named and `today` parses. They use the
  // section's latest given_on per question, and a date that does not parse is skipped.
  if (!section.empty() && now) {
    for (const Row& row : db_->run("SELECT s.question_id, MAX(a.given_on) FROM item_stats s JOIN administrations a "
                                   "ON a.id = s.administration_id WHERE a.section = ? GROUP BY s.question_id",
                                   {V::of(section)})
                              .rows) {
      const auto it = at.find(row[0].asInt());
      const std::optional<int> given = dayNumber(row[1].asText());
      // Rows for untyped questions find no entry in `at` and are ignored.
      if (it != at.end() && given) out[it->second].daysSinceGivenToSection = *now - *given;
    }
  }
  return out;
}

std::vector<HistoryRow> Bank::questionHistory(QuestionId id) {
  // Rows come oldest first, with the administration ID breaking ties on the same day.
  return historyRows(db_->run(std::string(kHistorySelect) + "WHERE s.question_id = ? ORDER BY a.given_on, a.id",
                              {V::of(id)}));
}

std::vector<HistoryRow> Bank::testHistory(const std::string& name) {
  // Rows come grouped by position, each group oldest first.
  return historyRows(
      db_->run(std::string(kHistorySelect) + "WHERE t.name = ? ORDER BY s.position, a.given_on, a.id", {V::of(name)}));
}

void Bank::backup(const std::filesystem::path& target) {
  std::error_code ec;
  // An existing target is refused rather than overwritten.
  if (std::filesystem::exists(target, ec))
    throw BankError("the backup " + target.string() + " exists already; give a new name");
  // A copy of a damaged bank would carry its damage on: refused instead.
  db_->checkWhole();
  const std::filesystem::path working = workingNameFor(target);
  // A working file left from an earlier attempt is removed first.
  std::filesystem::remove(working, ec);
  try {
    if (db_->dialect() == Dialect::Sqlite) {
      // SQLite writes a consistent copy of the whole database in one statement.
      db_->run("VACUUM INTO ?", {V::of(working.string())});
    } else {
      BankOptions copyOptions;
      copyOptions.user = options_.user;
      // A server bank is copied into a new SQLite bank at the working path. Opening it there
      // creates the current schema.
      Bank copy = Bank::open(working.string(), copyOptions);
      Database& to = copy.database();
      // A repeatable-read, read-only transaction gives one snapshot, so the copy matches a single
      // moment even while others write.
      db_->run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      Transaction write(to, true);
      for (const auto& [table, columns] : kTables) {
        std::string marks;
        // One placeholder per column, counted as commas plus one. Example: "a, b, c" gives "?, ?,
        // ?".
        for (const char* c = columns; *c; ++c)
          if (*c == ',') marks += "?, ";
        marks += "?";
        const std::string insert =
            std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + marks + ")";
        // The values of each selected row are bound directly as the insert's parameters. Tables go
        // parents first, so references resolve.
        for (const Row& row : db_->run(std::string("SELECT ") + columns + " FROM " + table).rows) to.run(insert, row);
      }
      // The read transaction only read, so it is ended with a rollback before the copy commits.
      db_->rollback();
      write.commit();
    }
  } catch (...) {
    // On any failure both sides are undone and the partial working file is removed before
    // rethrowing.
    db_->rollback();
    std::filesystem::remove(working, ec);
    throw;
  }
  // The rename makes the backup appear only once it is complete.
  std::filesystem::rename(working, target, ec);
  if (ec) {
    std::filesystem::remove(working, ec);
    throw BankError("cannot write the backup " + target.string() + ": " + ec.message());
  }
}

// Drops a final letter and then one underscore before it. Example: "quiz_B" gives "quiz" and
// "quizB" gives "quiz". A stem shorter than 2, or one not ending in a letter, gives "".
std::string withoutVersionLetter(const std::string& stem) {
  if (stem.size() < 2 || !std::isalpha(static_cast<unsigned char>(stem.back()))) return "";
  std::string base = stem.substr(0, stem.size() - 1);
  if (base.size() > 1 && base.back() == '_') base.pop_back();
  return base;
}

// Counts each question's rows with r_it below kFailingRit. Questions reaching kFailuresToFlag are
// returned in ascending ID order, because the map is ordered.
std::vector<QuestionId> keepsFailing(const std::vector<HistoryRow>& rows) {
  std::map<QuestionId, int> failures;
  for (const HistoryRow& r : rows)
    if (r.rIt < kFailingRit) ++failures[r.question];
  std::vector<QuestionId> flagged;
  for (const auto& [id, count] : failures)
    if (count >= kFailuresToFlag) flagged.push_back(id);
  return flagged;
}

}  // namespace veltrane::bank
