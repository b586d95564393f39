// The bank on a PostgreSQL server through libpq. Every value goes as a
// parameter of PQexecParams with its type; the `?` of the bank's SQL become
// $1, $2, ... here (outside quoted text).
#include <libpq-fe.h>

#include <cstdio>
#include <cstring>

#include "bank/database.h"

namespace veltrane::bank {

// The prefix test is case-sensitive and looks only at the start of the text.
bool isPostgresUrl(std::string_view text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::string hidePassword(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t start = scheme + 3;
  const std::size_t at = url.find('@', start);
  const std::size_t slash = url.find('/', start);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return url;
  const std::size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

namespace {

// Type OIDs of the server's catalogue (pg_type), fixed since long ago.
constexpr Oid kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// Renumbers each ? outside single quotes in order, so "a = ? AND b = '?' AND c = ?" becomes "a =
// $1 AND b = '?' AND c = $2". A doubled '' toggles the quote flag twice and leaves it as it was.
std::string numbered(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Any character that is not a hex digit counts as 0.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// bytea's text output: "\x" and two hex digits a byte.
std::string unhex(const char* text, std::size_t size) {
  std::string bytes;
  if (size < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, size);
  bytes.reserve((size - 2) / 2);
  for (std::size_t i = 2; i + 1 < size; i += 2)
    bytes += static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1]));
  return bytes;
}

// Strips trailing newlines and spaces, then joins any remaining lines with spaces. A null message
// gives "".
std::string firstLine(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Owns the PGconn for its whole life and closes it in the destructor; copying is deleted so only
// one object ever calls PQfinish on it.
class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(PGconn* conn, std::string name) : conn_(conn), name_(std::move(name)) {}
  ~PostgresDatabase() override { PQfinish(conn_); }
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  Dialect dialect() const override { return Dialect::Postgres; }
  const std::string& name() const override { return name_; }

  // Builds the parallel arrays PQexecParams takes. A null parameter keeps a null value pointer and
  // OID 0, so the server infers its type. Numbers are sent as decimal text kept alive in `texts`,
  // text is sent with its length, and blobs are sent in binary format 1. Results are requested as
  // text (last argument 0), which is why the cells below are parsed from strings.
  Result run(std::string_view sql, const std::vector<Value>& params) override {
    const std::string text = numbered(sql);
    const std::size_t count = params.size();
    // `texts` is sized before any pointer into it is taken and is never resized, so the pointers
    // in `values` stay valid until the call returns.
    std::vector<std::string> texts(count);
    std::vector<const char*> values(count, nullptr);
    std::vector<int> lengths(count, 0), formats(count, 0);
    std::vector<Oid> types(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const Value& v = params[i];
      switch (v.kind) {
        case Value::Kind::Null: break;
        case Value::Kind::Integer:
          texts[i] = std::to_string(v.integer);
          types[i] = kInt8;
          break;
        case Value::Kind::Real: {
          char buffer[32];
          // 17 significant digits are enough for the text to read back as the same double.
          std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
          texts[i] = buffer;
          types[i] = kFloat8;
          break;
        }
        case Value::Kind::Text: types[i] = kText; break;
        case Value::Kind::Blob:
          types[i] = kBytea;
          formats[i] = 1;
          break;
      }
      if (v.kind == Value::Kind::Null) continue;
      const std::string& bytes = v.kind == Value::Kind::Text || v.kind == Value::Kind::Blob ? v.text : texts[i];
      values[i] = bytes.data();
      lengths[i] = static_cast<int>(bytes.size());
    }
    PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(count), types.data(), values.data(),
                                 lengths.data(), formats.data(), 0);
    const ExecStatusType status = PQresultStatus(res);
    // A null result (from PQexecParams) falls through here too, and the message then comes from
    // the connection.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      const std::string message = firstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
      const std::string code = state ? state : "";
      // The message and code are copied before PQclear, so clearing here does not affect them.
      PQclear(res);
      DbError::Kind kind = DbError::Kind::Other;
      // A lost connection or SQLSTATE class 08 counts as a connection failure, and class 23 as a
      // constraint violation. Busy covers 55P03 (lock not available, raised when lock_timeout
      // expires), 40001 (serialization failure) and 40P01 (deadlock).
      if (PQstatus(conn_) != CONNECTION_OK || code.rfind("08", 0) == 0) kind = DbError::Kind::Connection;
      else if (code.rfind("23", 0) == 0) kind = DbError::Kind::Constraint;
      else if (code == "55P03" || code == "40001" || code == "40P01") kind = DbError::Kind::Busy;
      if (kind == DbError::Kind::Busy)
        throw DbError(kind, "the bank " + name_ + " is busy with another teacher's change (waited for it); try again");
      throw DbError(kind, "the bank " + name_ + ": " + message);
    }
    Result result;
    const int rows = PQntuples(res), columns = PQnfields(res);
    result.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      Row row(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        // A NULL cell is left as the Row's default-constructed Value.
        if (PQgetisnull(res, r, c)) continue;
        const char* cell = PQgetvalue(res, r, c);
        const auto size = static_cast<std::size_t>(PQgetlength(res, r, c));
        Value& v = row[static_cast<std::size_t>(c)];
        // Decoding follows the column's type OID: the integer types go through strtoll and the
        // floating and numeric types through strtod, so numeric is reduced to double precision.
        // Bytea goes through unhex, and every other type, such as boolean or date, is kept as its
        // text.
        switch (PQftype(res, c)) {
          case kInt8:
          case kInt4:
          case kInt2: v = Value::of(static_cast<std::int64_t>(std::strtoll(cell, nullptr, 10))); break;
          case kFloat4:
          case kFloat8:
          case kNumeric: v = Value::of(std::strtod(cell, nullptr)); break;
          case kBytea: v = Value::blob(unhex(cell, size)); break;
          default: v = Value::of(std::string(cell, size)); break;
        }
      }
      result.rows.push_back(std::move(row));
    }
    const char* tuples = PQcmdTuples(res);
    // PQcmdTuples gives an empty string for commands that report no count, and changed is 0 then.
    result.changed = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    PQclear(res);
    return result;
  }

  // The bool argument is not used; a plain BEGIN is always sent.
  void begin(bool) override { run("BEGIN", {}); }
  void commit() override { run("COMMIT", {}); }
  // Does nothing when no transaction is open. The ROLLBACK result is cleared unread, so no failure
  // escapes this noexcept method.
  void rollback() noexcept override {
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }

 private:
  PGconn* conn_;
  std::string name_;
};

// Drops server notices that libpq would otherwise print to stderr.
void ignoreNotice(void*, const char*) {}

}  // namespace

// The URL goes in as the value of "dbname" with expand_dbname set to 1, so libpq parses it as a
// full connection string. Errors and the stored name show only the masked form from hidePassword.
std::unique_ptr<Database> openPostgres(const std::string& url, int waitMs) {
  const std::string shown = hidePassword(url);
  // A server that does not answer is given up after a few seconds; the
  // address's own connect_timeout, if any, wins (later keywords override).
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"5", url.c_str(), nullptr};
  // A null result means libpq could not even allocate the connection object.
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (!conn) throw DbError(DbError::Kind::Connection, "cannot reach the bank " + shown + ": out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string why = firstLine(PQerrorMessage(conn));
    PQfinish(conn);
    throw DbError(DbError::Kind::Connection, "cannot open the bank " + shown + ": " + why);
  }
  PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
  auto db = std::make_unique<PostgresDatabase>(conn, shown);
  // PostgreSQL reads a lock_timeout of 0 as waiting forever, so waitMs is raised to at least 1.
  // Each lock wait therefore ends with 55P03, which run reports as Busy.
  db->run("SET lock_timeout = " + std::to_string(waitMs < 1 ? 1 : waitMs), {});
  return db;
}

}  // namespace veltrane::bank
