// A bank that exists for one test, on a SQLite file or on the PostgreSQL
// server whose address ./test gives in VELTRANE_TEST_POSTGRES_URL
// (scripts/with_postgres.sh); a server bank lives in a schema of its own,
// dropped afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bank/bank.h"
#include "temp_folder.h"

namespace veltrane::testing {

inline const char* postgresUrl() {
  const char* url = std::getenv("VELTRANE_TEST_POSTGRES_URL");
  return url && *url ? url : nullptr;
}

// A bank of either kind that exists for one test.
class BankPlace {
 public:
  explicit BankPlace(bank::Dialect d) {
    if (d == bank::Dialect::Sqlite) {
      where_ = (folder_.path() / "bank.sqlite").string();
      return;
    }
    static int serial = 0;
    schema_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    admin_ = bank::openPostgres(postgresUrl(), 5000);
    admin_->run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    admin_->run("CREATE SCHEMA " + schema_);
    const std::string url = postgresUrl();
    where_ = url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
  }
  ~BankPlace() {
    try {
      if (admin_) admin_->run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    } catch (const bank::DbError&) {
      // The server went away with the test; its folder goes with it.
    }
  }
  BankPlace(const BankPlace&) = delete;
  BankPlace& operator=(const BankPlace&) = delete;

  const std::string& where() const { return where_; }
  const TempFolder& folder() const { return folder_; }
  bank::Bank open(const std::string& user = "tester", int waitMs = 5000) const {
    bank::BankOptions o;
    o.user = user;
    o.waitMs = waitMs;
    return bank::Bank::open(where_, o);
  }

 private:
  TempFolder folder_;
  std::string where_, schema_;
  std::unique_ptr<bank::Database> admin_;
};

}  // namespace veltrane::testing
