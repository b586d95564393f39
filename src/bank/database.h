// One small interface over the two databases a bank lives in: a SQLite file
// on a teacher's machine and a department's PostgreSQL server, through their
// own C APIs (libsqlite3, libpq). The bank writes its SQL once, with `?` for
// every value; values are always bound, never spliced into the text.
//
// Contract:
// - run() executes one statement; a statement with results returns them as
//   Values (SQLite: the stored type of each cell; PostgreSQL: by the
//   column's type: bigint/integer -> Integer, double/real/numeric -> Real,
//   bytea -> Blob, anything else -> Text). `changed` counts the rows an
//   INSERT, UPDATE or DELETE touched.
// - A failing statement throws DbError; its kind says what the caller may
//   tell the teacher (a constraint broken, a lock not had in time, the
//   server gone).
// - Transactions are the caller's: Transaction below begins one and rolls it
//   back unless commit() was called.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bank/question.h"

namespace veltrane::bank {

struct Value {
  enum class Kind { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;  // Text and Blob bytes

  static Value null() { return {}; }
  static Value of(std::int64_t v) { return {Kind::Integer, v, 0, {}}; }
  static Value of(int v) { return of(static_cast<std::int64_t>(v)); }
  static Value of(double v) { return {Kind::Real, 0, v, {}}; }
  static Value of(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
  static Value of(const char* v) { return of(std::string(v)); }
  static Value blob(std::string bytes) { return {Kind::Blob, 0, 0, std::move(bytes)}; }

  bool isNull() const { return kind == Kind::Null; }
  // The value as a number or text whatever its kind (Null: 0 or "").
  std::int64_t asInt() const;
  double asReal() const;
  std::string asText() const;
};

using Row = std::vector<Value>;

struct Result {
  std::vector<Row> rows;
  std::int64_t changed = 0;
};

struct DbError : BankError {
  enum class Kind { Other, Constraint, Busy, Connection };
  Kind kind;
  DbError(Kind k, const std::string& what) : BankError(what), kind(k) {}
};

enum class Dialect { Sqlite, Postgres };

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // "bank.sqlite" or the server's address without its password, for messages.
  virtual const std::string& name() const = 0;
  virtual Result run(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // write: a transaction that will write (SQLite takes the write lock at
  // once, so two writers queue at the start rather than fail in the middle).
  virtual void begin(bool write) = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Checks the whole database for damage unless that was done in this
  // session already; throws DbError when damaged. begin(true) does it
  // before a session's first write. A server keeps its own data sound: no-op.
  virtual void checkWhole() {}
};

// A transaction that ends in rollback unless committed.
class Transaction {
 public:
  Transaction(Database& db, bool write) : db_(db) { db_.begin(write); }
  ~Transaction() {
    if (open_) db_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    db_.commit();
    open_ = false;
  }

 private:
  Database& db_;
  bool open_ = true;
};

// Opens a SQLite bank file. An existing file is opened without creating
// anything; its header, schema and size are checked at once and the whole
// file (PRAGMA quick_check) before the session's first write: a file that is
// not a database or fails either check throws DbError naming it, "damaged and
// was left as it is", with nothing written.
// A missing file is created when `create`, else refused. A lock held by
// another program is waited for up to `waitMs`, then DbError(Busy).
std::unique_ptr<Database> openSqlite(const std::filesystem::path& file, bool create, int waitMs);

// Connects to a PostgreSQL server ("postgresql://user:password@host:port/db"
// or "postgres://..."). A server that cannot be reached or refuses the login
// throws DbError(Connection) with the server's reason and the address
// without its password. Row locks are waited for up to `waitMs`.
std::unique_ptr<Database> openPostgres(const std::string& url, int waitMs);

// True for "postgresql://..." and "postgres://...".
bool isPostgresUrl(std::string_view text);
// The address with any password replaced by "***".
std::string hidePassword(const std::string& url);

}  // namespace veltrane::bank
