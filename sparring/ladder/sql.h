#pragma once
// A connection to a ladder's database, SQLite's or PostgreSQL's, as the
// store sees it: statements run with their parameters (?1, ?2 ...), their
// rows read back as plain values. One store is written over it for both
// (sql_store.h); what differs between the two databases is named by
// `dialect`. A connection that a server dropped (it restarted, or the
// network went) is made again and the work retried, a transaction whole,
// for as long as `patience` says; a transaction is written so that a retry
// of one whose commit did land changes nothing more.

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "sparring/ladder/schema.h"

namespace sparring {

struct SqlValue {
  enum class Kind { Null, Number, Real, Text, Bytes } kind = Kind::Null;
  long long number = 0;
  double real = 0;
  std::string text;  ///< its text, or its bytes
};

SqlValue sqlNumber(long long number);
SqlValue sqlReal(double real);
SqlValue sqlText(std::string text);
SqlValue sqlBytes(std::string bytes);
SqlValue sqlNull();

using SqlRow = std::vector<SqlValue>;

/// A column's value read as a number (0 for none), a real, or text.
long long numberAt(const SqlRow& row, size_t column);
double realAt(const SqlRow& row, size_t column);
const std::string& textAt(const SqlRow& row, size_t column);
bool nullAt(const SqlRow& row, size_t column);

struct SqlDatabase {
  Dialect dialect = Dialect::Sqlite;
  /// Runs `sql` with `params` bound to ?1, ?2 ...; its rows into `rows`
  /// where it is given. False, saying why, where it fails.
  std::function<bool(const char* sql, const std::vector<SqlValue>& params,
                     std::vector<SqlRow>* rows, std::string* error)>
      run;
  /// Whether the last failure was the connection's, and making it again:
  /// for a database reached over a network; absent for a file's.
  std::function<bool()> lost;
  std::function<bool(std::string* error)> reconnect;
  /// Where other processes can say that something changed (PostgreSQL's
  /// NOTIFY): listening on `channel`, anew on each connection made again;
  /// the descriptor that becomes readable when one did (-1: none); and
  /// whether any said so since, taking what they said.
  std::function<bool(const std::string& channel, std::string* error)> listen;
  std::function<int()> noticeFd;
  std::function<bool()> takeNotices;
  /// Takes the lock of `key` (PostgreSQL's advisory locks) for as long as
  /// the connection lives, and again on each connection made again: `held`
  /// false where another holds it.
  std::function<bool(long long key, bool* held, std::string* error)> holdLock;
  int patience = 120;  ///< seconds a lost connection is tried again for
  /// Once set (by a stop signal), a lost connection is tried no more.
  const volatile sig_atomic_t* stop = nullptr;
};

/// Runs `sql` with `params`, without rows.
bool sqlRun(const SqlDatabase& db, const char* sql, std::string* error,
            const std::vector<SqlValue>& params = {});
/// The first column of the one row `sql` gives, as a number.
bool sqlNumberOf(const SqlDatabase& db, const char* sql, long long* number, std::string* error,
                 const std::vector<SqlValue>& params = {});

/// Runs `body` in a transaction that writes (one at a time in SQLite),
/// committed where it says so, else rolled back; once more, whole, each
/// time the connection is lost under it, until `patience` runs out.
bool sqlTransaction(const SqlDatabase& db, std::string* error, const std::function<bool()>& body);

/// Runs `body`, which only reads, again each time the connection is lost
/// under it.
bool sqlRead(const SqlDatabase& db, std::string* error, const std::function<bool()>& body);

}  // namespace sparring
