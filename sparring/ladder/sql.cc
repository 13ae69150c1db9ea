// A connection to a ladder's database, and its transactions retried.
#include "sparring/ladder/sql.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace sparring {

SqlValue sqlNumber(long long number) {
  SqlValue value;
  value.kind = SqlValue::Kind::Number;
  value.number = number;
  return value;
}

SqlValue sqlReal(double real) {
  SqlValue value;
  value.kind = SqlValue::Kind::Real;
  value.real = real;
  return value;
}

SqlValue sqlText(std::string text) {
  SqlValue value;
  value.kind = SqlValue::Kind::Text;
  value.text = std::move(text);
  return value;
}

// Bytes share the `text` field with text, so only `kind` tells them apart; textAt hands back
// either.
SqlValue sqlBytes(std::string bytes) {
  SqlValue value;
  value.kind = SqlValue::Kind::Bytes;
  value.text = std::move(bytes);
  return value;
}

SqlValue sqlNull() { return SqlValue(); }

// Converts by the kind the value came back as: a real is cut towards zero (2.9 gives 2) and text
// is read up to its first non-digit ("12 x" gives 12). Null, bytes and a column past the row's end
// all give 0, so nullAt is needed to tell a null from a real 0.
long long numberAt(const SqlRow& row, size_t column) {
  if (column >= row.size()) return 0;
  const SqlValue& value = row[column];
  switch (value.kind) {
    case SqlValue::Kind::Number:
      return value.number;
    case SqlValue::Kind::Real:
      return static_cast<long long>(value.real);
    case SqlValue::Kind::Text:
      return strtoll(value.text.c_str(), nullptr, 10);
    default:
      return 0;
  }
}

double realAt(const SqlRow& row, size_t column) {
  if (column >= row.size()) return 0;
  const SqlValue& value = row[column];
  switch (value.kind) {
    case SqlValue::Kind::Number:
      return static_cast<double>(value.number);
    case SqlValue::Kind::Real:
      return value.real;
    case SqlValue::Kind::Text:
      return strtod(value.text.c_str(), nullptr);
    default:
      return 0;
  }
}

// The reference points into `row` and lasts no longer than it does; only the empty string for a
// column past the end is static. A number or real made by sqlNumber or sqlReal has no text here.
const std::string& textAt(const SqlRow& row, size_t column) {
  static const std::string kNone;
  return column < row.size() ? row[column].text : kNone;
}

bool nullAt(const SqlRow& row, size_t column) {
  return column >= row.size() || row[column].kind == SqlValue::Kind::Null;
}

bool sqlRun(const SqlDatabase& db, const char* sql, std::string* error,
            const std::vector<SqlValue>& params) {
  return db.run(sql, params, nullptr, error);
}

bool sqlNumberOf(const SqlDatabase& db, const char* sql, long long* number, std::string* error,
                 const std::vector<SqlValue>& params) {
  std::vector<SqlRow> rows;
  if (!db.run(sql, params, &rows, error)) return false;
  // A query that ran but gave no row counts as a failure too, and `number` is left as it was.
  if (rows.empty()) {
    *error = "the ladder's store gave no answer to " + std::string(sql);
    return false;
  }
  *number = numberAt(rows[0], 0);
  return true;
}

namespace {

/// Runs `attempt` again while the connection is lost under it, making it
/// anew between, a second apart, for `patience` seconds.
bool retried(const SqlDatabase& db, std::string* error, const std::function<bool()>& attempt) {
  // Set once, before the first attempt, so repeated losses share one deadline instead of each
  // starting a new one.
  time_t until = time(nullptr) + db.patience;
  auto stopped = [&] { return db.stop != nullptr && *db.stop; };
  for (;;) {
    if (attempt()) return true;
    // Without `lost`, as for a file's database, the first failure is final.
    if (!db.lost || !db.lost() || time(nullptr) >= until || stopped()) return false;
    std::string why;
    while (!db.reconnect(&why)) {
      if (time(nullptr) >= until || stopped()) {
        *error += " (and it could not be reached again: " + why + ")";
        return false;
      }
      sleep(1);
    }
  }
}

}  // namespace

bool sqlTransaction(const SqlDatabase& db, std::string* error, const std::function<bool()>& body) {
  // IMMEDIATE takes SQLite's write lock at the start, so a body that reads and then writes cannot
  // fail halfway on getting it.
  const char* begin = db.dialect == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
  return retried(db, error, [&] {
    if (!sqlRun(db, begin, error)) return false;
    if (body() && sqlRun(db, "COMMIT", error)) return true;
    // Kept apart so that a failing ROLLBACK does not overwrite the error that caused it.
    std::string ignored;
    sqlRun(db, "ROLLBACK", &ignored);
    return false;
  });
}

// With no transaction around it, `body` may start over after some of its reads, so it must reset
// whatever it collects.
bool sqlRead(const SqlDatabase& db, std::string* error, const std::function<bool()>& body) {
  return retried(db, error, body);
}

}  // namespace sparring
