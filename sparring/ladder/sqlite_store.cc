// A ladder's store in a SQLite file.
#include "sparring/ladder/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <memory>

#include "sparring/ladder/sql_store.h"

namespace sparring {

namespace {

/// An open store: SQLite's connection, and the statements made ready on
/// it, each kept for the next call that runs the same SQL (making one
/// ready costs more than running it).
struct Connection {
  sqlite3* handle = nullptr;
  std::map<std::string, sqlite3_stmt*> ready;
  ~Connection() {
    for (auto& [sql, statement] : ready) sqlite3_finalize(statement);
    sqlite3_close(handle);
  }
};
using Database = std::shared_ptr<Connection>;

/// A statement in use: reset for its next use as it goes, or finalized
/// where it was made for this use alone.
class Statement {
 public:
  Statement(sqlite3_stmt* statement, bool kept) : statement_(statement), kept_(kept) {}
  Statement(Statement&& other) noexcept : statement_(other.statement_), kept_(other.kept_) {
    other.statement_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement() {
    if (statement_ == nullptr) return;
    if (kept_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    } else {
      sqlite3_finalize(statement_);
    }
  }
  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

 private:
  sqlite3_stmt* statement_;
  bool kept_;
};

/// `sql` made ready to run, kept for the next use of the same SQL; null,
/// saying why, if it cannot be.
Statement prepare(Connection* db, const char* sql, std::string* error) {
  sqlite3_stmt* made = nullptr;
  auto found = db->ready.find(sql);
  if (found != db->ready.end() && !sqlite3_stmt_busy(found->second)) {
    return Statement(found->second, true);
  }
  if (sqlite3_prepare_v3(db->handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) !=
      SQLITE_OK) {
    *error = std::string("the ladder's store: ") + sqlite3_errmsg(db->handle);
    return Statement(nullptr, false);
  }
  if (found != db->ready.end()) return Statement(made, false);
  db->ready[sql] = made;
  return Statement(made, true);
}

SqlValue valueAt(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return sqlNumber(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlReal(sqlite3_column_double(statement, column));
    case SQLITE_NULL: return sqlNull();
    case SQLITE_BLOB: {
      const void* bytes = sqlite3_column_blob(statement, column);
      int size = sqlite3_column_bytes(statement, column);
      return sqlBytes(bytes != nullptr ? std::string(static_cast<const char*>(bytes), size) : "");
    }
    default: {
      const unsigned char* text = sqlite3_column_text(statement, column);
      int size = sqlite3_column_bytes(statement, column);
      return sqlText(text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : "");
    }
  }
}

/// Runs `sql` with `params`, its rows into `rows` where given.
bool runStatement(Connection* db, const char* sql, const std::vector<SqlValue>& params,
                  std::vector<SqlRow>* rows, std::string* error) {
  if (rows != nullptr) rows->clear();
  Statement statement = prepare(db, sql, error);
  if (!statement) return false;
  sqlite3_stmt* made = statement.get();
  int at = 1;
  for (const SqlValue& param : params) {
    switch (param.kind) {
      case SqlValue::Kind::Number: sqlite3_bind_int64(made, at, param.number); break;
      case SqlValue::Kind::Real: sqlite3_bind_double(made, at, param.real); break;
      case SqlValue::Kind::Text:
        sqlite3_bind_text(made, at, param.text.data(), static_cast<int>(param.text.size()),
                          SQLITE_TRANSIENT);
        break;
      case SqlValue::Kind::Bytes:
        sqlite3_bind_blob(made, at, param.text.data(), static_cast<int>(param.text.size()),
                          SQLITE_TRANSIENT);
        break;
      case SqlValue::Kind::Null: sqlite3_bind_null(made, at); break;
    }
    ++at;
  }
  int step;
  int columns = sqlite3_column_count(made);
  while ((step = sqlite3_step(made)) == SQLITE_ROW) {
    if (rows == nullptr) continue;
    SqlRow row;
    row.reserve(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) row.push_back(valueAt(made, column));
    rows->push_back(std::move(row));
  }
  if (step != SQLITE_DONE) {
    *error = std::string("the ladder's store: ") + sqlite3_errmsg(db->handle);
    return false;
  }
  return true;
}

/// Runs `sql`, which returns no rows; false, saying why, if it fails.
bool run(Connection* db, const std::string& sql, std::string* error) {
  char* said = nullptr;
  if (sqlite3_exec(db->handle, sql.c_str(), nullptr, nullptr, &said) == SQLITE_OK) return true;
  *error = std::string("the ladder's store: ") + (said != nullptr ? said : "failed");
  sqlite3_free(said);
  return false;
}

}  // namespace

bool openSqliteStore(const std::string& file, bool create, LadderStore* store, std::string* error) {
  struct stat there;
  if (!create && stat(file.c_str(), &there) != 0) {
    *error = "there is no ladder's store at " + file;
    return false;
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  Database db = std::make_shared<Connection>();
  int code = sqlite3_open_v2(file.c_str(), &db->handle, flags, nullptr);
  if (code != SQLITE_OK) {
    *error = "cannot open the ladder's store " + file + ": " +
             (db->handle != nullptr ? sqlite3_errmsg(db->handle) : sqlite3_errstr(code));
    return false;
  }
  // Another process's transaction is waited for a while. In WAL mode with
  // synchronous NORMAL, a commit outlives the process that made it (a
  // SIGKILL loses nothing), and the store is whole after a crash of the
  // machine too, which can take only the last commits with it: battles
  // whose results it takes are still held, and played again, the same
  // battle to the byte. So no commit waits for the disk.
  sqlite3_busy_timeout(db->handle, 10000);
  if (!run(db.get(), "PRAGMA journal_mode = WAL", error) ||
      !run(db.get(), "PRAGMA synchronous = NORMAL", error) ||
      !run(db.get(), "PRAGMA foreign_keys = ON", error)) {
    *error = file + ": " + *error;
    return false;
  }
  SqlDatabase sql;
  sql.dialect = Dialect::Sqlite;
  sql.run = [db](const char* text, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
                 std::string* error) { return runStatement(db.get(), text, params, rows, error); };
  if (!makeSqlStore(sql, store, error)) {
    *error = file + ": " + *error;
    return false;
  }
  return true;
}

bool sqliteIntact(const std::string& file, std::string* error) {
  // Opened to write, so that the log a crash left behind is taken in first;
  // another's transaction is waited for.
  Database db = std::make_shared<Connection>();
  int code = sqlite3_open_v2(file.c_str(), &db->handle, SQLITE_OPEN_READWRITE, nullptr);
  if (code != SQLITE_OK) {
    *error = "cannot open " + file;
    return false;
  }
  sqlite3_busy_timeout(db->handle, 10000);
  std::vector<SqlRow> rows;
  if (!runStatement(db.get(), "PRAGMA integrity_check", {}, &rows, error) || rows.empty()) {
    return false;
  }
  const std::string& said = textAt(rows[0], 0);
  if (said == "ok") return true;
  *error = said;
  return false;
}

}  // namespace sparring
