// The bank in a SQLite file. Statements are prepared once and kept by their
// text (the bank uses a few dozen), so a record of hundreds of rows does not
// parse the same INSERT each time.
//
// Damage is looked for in two steps. Opening reads the header and the schema
// and compares the file's size with its page count: cheap at any size, and
// enough for a file that is not a database, is cut short or has its first
// page overwritten. The whole file (PRAGMA quick_check, about 0.8 s for
// 100,000 questions) is checked inside the session's first write
// transaction, after BEGIN IMMEDIATE and before its first statement: no other
// writer can come between the check and the write, and a damaged file is
// refused with nothing written. Sessions that only read never pay for it.
#include <sqlite3.h>

#include <cstdio>
#include <unordered_map>

#include "bank/database.h"

namespace veltrane::bank {

std::int64_t Value::asInt() const {
  switch (kind) {
    case Kind::Integer: return integer;
    case Kind::Real: return static_cast<std::int64_t>(real);
    case Kind::Text: return text.empty() ? 0 : std::stoll(text);
    default: return 0;
  }
}

double Value::asReal() const {
  switch (kind) {
    case Kind::Integer: return static_cast<double>(integer);
    case Kind::Real: return real;
    case Kind::Text: return text.empty() ? 0 : std::stod(text);
    default: return 0;
  }
}

std::string Value::asText() const {
  switch (kind) {
    case Kind::Integer: return std::to_string(integer);
    case Kind::Real: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.17g", real);
      return buffer;
    }
    case Kind::Text:
    case Kind::Blob: return text;
    default: return {};
  }
}

namespace {

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(sqlite3* db, std::string name, bool checked) : db_(db), name_(std::move(name)), checked_(checked) {}
  ~SqliteDatabase() override {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  Dialect dialect() const override { return Dialect::Sqlite; }
  const std::string& name() const override { return name_; }

  Result run(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* stmt = prepared(sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      const int at = static_cast<int>(i) + 1;
      int rc = SQLITE_OK;
      switch (v.kind) {
        case Value::Kind::Null: rc = sqlite3_bind_null(stmt, at); break;
        case Value::Kind::Integer: rc = sqlite3_bind_int64(stmt, at, v.integer); break;
        case Value::Kind::Real: rc = sqlite3_bind_double(stmt, at, v.real); break;
        case Value::Kind::Text:
          rc = sqlite3_bind_text64(stmt, at, v.text.data(), v.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
        case Value::Kind::Blob:
          rc = sqlite3_bind_blob64(stmt, at, v.text.data(), v.text.size(), SQLITE_TRANSIENT);
          break;
      }
      if (rc != SQLITE_OK) fail(rc);
    }
    Result result;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(stmt);
        fail(rc);
      }
      const int columns = sqlite3_column_count(stmt);
      Row row(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        Value& v = row[static_cast<std::size_t>(c)];
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: v = Value::of(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c))); break;
          case SQLITE_FLOAT: v = Value::of(sqlite3_column_double(stmt, c)); break;
          case SQLITE_TEXT:
            v = Value::of(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
            break;
          case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
            v = Value::blob(bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)))
                                  : std::string());
            break;
          }
          default: break;
        }
      }
      result.rows.push_back(std::move(row));
    }
    result.changed = sqlite3_changes64(db_);
    sqlite3_reset(stmt);
    return result;
  }

  void begin(bool write) override {
    run(write ? "BEGIN IMMEDIATE" : "BEGIN", {});
    if (!write || checked_) return;
    try {
      checkWhole();
    } catch (...) {
      rollback();
      throw;
    }
  }

  void checkWhole() override {
    if (checked_) return;
    std::string problem;
    auto collect = [](void* out, int columns, char** values, char**) {
      auto& text = *static_cast<std::string*>(out);
      if (columns > 0 && values[0] && std::string_view(values[0]) != "ok" && text.empty()) text = values[0];
      return 0;
    };
    const int rc = sqlite3_exec(db_, "PRAGMA quick_check", collect, &problem, nullptr);
    if (rc != SQLITE_OK && problem.empty()) fail(rc);
    if (!problem.empty()) throw damaged(problem);
    checked_ = true;
  }
  void commit() override { run("COMMIT", {}); }
  void rollback() noexcept override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3_stmt* prepared(std::string_view sql) {
    std::string key(sql);
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    statements_.emplace(std::move(key), stmt);
    return stmt;
  }

  [[noreturn]] void fail(int rc) const {
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
      throw DbError(DbError::Kind::Busy, "the bank " + name_ +
                                             " is in use by another program (waited for it); try again when it is done");
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) throw damaged(sqlite3_errmsg(db_));
    throw DbError(primary == SQLITE_CONSTRAINT ? DbError::Kind::Constraint : DbError::Kind::Other,
                  "the bank " + name_ + ": " + sqlite3_errmsg(db_));
  }

  DbError damaged(const std::string& problem) const {
    return DbError(DbError::Kind::Other,
                   "the bank " + name_ + " is damaged and was left as it is (" + problem + "); use a backup copy");
  }

  sqlite3* db_;
  std::string name_;
  bool checked_;  // the whole file passed PRAGMA quick_check in this session
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::filesystem::path& file, bool create, int waitMs) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  const std::string shown = file.string();
  if (!exists && !create) throw DbError(DbError::Kind::Other, "no bank " + shown + " (veltrane bank record makes one)");
  if (exists && std::filesystem::is_directory(file, ec))
    throw DbError(DbError::Kind::Other, "the bank " + shown + " is a folder");
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close(raw);
    throw DbError(DbError::Kind::Other, "cannot open the bank " + shown + ": " + why);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, waitMs);
  // A new file has nothing to check.
  auto db = std::make_unique<SqliteDatabase>(raw, shown, !exists);
  if (exists) {
    // One read transaction: its shared lock keeps other writers from
    // changing the file between the page count and the size.
    db->run("BEGIN", {});
    try {
      // Reading the schema finds a file that is not a database or whose
      // first page is damaged (and rolls back a transaction a crash left).
      db->run("SELECT count(*) FROM sqlite_master", {});
      // Outside WAL mode a committed file holds all its pages: fewer bytes
      // means it was cut short. (Bytes past the last page SQLite ignores.)
      const std::string journal = db->run("PRAGMA journal_mode", {}).rows.at(0).at(0).asText();
      const std::int64_t pages = db->run("PRAGMA page_count", {}).rows.at(0).at(0).asInt();
      const std::int64_t pageSize = db->run("PRAGMA page_size", {}).rows.at(0).at(0).asInt();
      const auto bytes = std::filesystem::file_size(file, ec);
      if (!ec && journal != "wal" && static_cast<std::uintmax_t>(pages * pageSize) > bytes)
        throw DbError(DbError::Kind::Other, "the bank " + shown + " is damaged and was left as it is (the file has " +
                                                std::to_string(bytes) + " bytes, its pages " +
                                                std::to_string(pages * pageSize) + "); use a backup copy");
      db->run("COMMIT", {});
    } catch (...) {
      db->rollback();
      throw;
    }
  }
  db->run("PRAGMA foreign_keys = ON", {});
  return db;
}

}  // namespace veltrane::bank
