// A ladder's store in a PostgreSQL database.
#include "sparring/ladder/postgres_store.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "sparring/ladder/schema.h"
#include "sparring/ladder/sql_store.h"

namespace sparring {

namespace {

// The type numbers of the columns read as numbers, reals and bytes.
constexpr Oid kBool = 16, kBytes = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700,
              kFloat8 = 701;

/// An open connection, and the statements made ready on it by their SQL.
struct Connection {
  std::string url;
  // Null until connect() first runs. From then on each call to connect() replaces it, so nothing
  // may keep a copy of the pointer.
  PGconn* handle = nullptr;
  std::map<std::string, std::string> ready;  ///< SQL: its name on the server
  bool lost = false;                         ///< the last failure was the connection's
  std::vector<std::string> channels;         ///< listened on, again on each connection
  bool redoable = false;                     ///< its commits wait for no disk
  std::vector<long long> locks;              ///< held, again on each connection
  // Closing the session also ends what the server ties to it: its advisory locks, its listening
  // and its prepared statements.
  ~Connection() {
    if (handle != nullptr) PQfinish(handle);
  }
};
using Database = std::shared_ptr<Connection>;

/// `sql` with its ?N parameters written as PostgreSQL's $N.
std::string dollars(const char* sql) {
  // Every ? in the text is changed, inside quotes too, so a statement may use ? only to mark a
  // parameter. "id = ?1 AND n > ?2" becomes "id = $1 AND n > $2".
  std::string written = sql;
  for (char& c : written) {
    if (c == '?') c = '$';
  }
  return written;
}

/// The bytes of a bytea column in text form (\x and hexadecimal digits).
std::string bytesOf(const char* text, int size) {
  std::string bytes;
  // Text without the \x prefix gives no bytes at all; so does a bare \x, which is an empty value.
  if (size < 2 || text[0] != '\\' || text[1] != 'x') return bytes;
  // Setting bit 0x20 folds A-F onto a-f. For "4a" the digits are 4 and 10, and 4 * 16 + 10 = 74,
  // the letter J.
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (int k = 2; k + 1 < size; k += 2) {
    bytes += static_cast<char>(digit(text[k]) * 16 + digit(text[k + 1]));
  }
  return bytes;
}

// Serves both the first opening and every reconnect: it drops the old session and then rebuilds on
// the new one what the Connection remembers, namely the commit setting, the channels and the
// locks. False leaves the reason in `error`.
bool connect(Connection* db, std::string* error) {
  if (db->handle != nullptr) PQfinish(db->handle);
  // Prepared statements die with their session, so a name kept from the old one would point at
  // nothing on the new. runStatement() prepares each again at its next use.
  db->ready.clear();
  // A server gone quiet is found out within half a minute, not at the
  // system's two hours.
  const char* keys[] = {"dbname",
                        "connect_timeout",
                        "keepalives",
                        "keepalives_idle",
                        "keepalives_interval",
                        "keepalives_count",
                        "application_name",
                        nullptr};
  // With the 10 seconds of quiet before the first probe and 3 probes 5 seconds apart, a dead
  // server is noticed after about 10 + 3 * 5 = 25 seconds.
  const char* values[] = {db->url.c_str(), "10", "1", "10", "5", "3", "sparring", nullptr};
  // The final 1 has libpq expand the URL given as dbname. As dbname comes first, the settings
  // after it win over the same ones in the URL.
  db->handle = PQconnectdbParams(keys, values, 1);
  if (db->handle == nullptr || PQstatus(db->handle) != CONNECTION_OK) {
    *error = std::string("cannot reach the ladder's database: ") +
             (db->handle != nullptr ? PQerrorMessage(db->handle) : "out of memory");
    while (!error->empty() && error->back() == '\n') error->pop_back();
    return false;
  }
  // What the server says in passing is not for the user.
  PQsetNoticeProcessor(
      db->handle, [](void*, const char*) {}, nullptr);
  std::vector<std::string> setUp;
  if (db->redoable) setUp.push_back("SET synchronous_commit = off");
  // The channel goes into the statement as it stands, unquoted, so it has to be a plain
  // identifier.
  for (const std::string& channel : db->channels) setUp.push_back("LISTEN " + channel);
  for (const std::string& statement : setUp) {
    PGresult* result = PQexec(db->handle, statement.c_str());
    bool listening = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (result != nullptr) PQclear(result);
    if (!listening) {
      *error = "cannot set up the connection to the ladder's database: " +
               std::string(PQerrorMessage(db->handle));
      return false;
    }
  }
  // A lock is taken again as the connection that held it is gone; where
  // another took it meanwhile, this one holds it no more.
  for (long long key : db->locks) {
    // The try form answers at once, where pg_advisory_lock would wait for as long as another
    // session holds the key.
    PGresult* result =
        PQexec(db->handle, ("SELECT pg_try_advisory_lock(" + std::to_string(key) + ")").c_str());
    bool held = result != nullptr && PQresultStatus(result) == PGRES_TUPLES_OK &&
                PQntuples(result) == 1 && PQgetvalue(result, 0, 0)[0] == 't';
    if (result != nullptr) PQclear(result);
    if (!held) {
      *error = "the ladder's play lost its lock to another while the database was away";
      return false;
    }
  }
  return true;
}

/// Whether a notice came since the last look, taking every one.
bool takeNotices(Connection* db) {
  if (PQstatus(db->handle) != CONNECTION_OK) return false;
  // PQnotifies hands out only what has already been read from the socket, so the input is taken in
  // first. Neither call waits for the server.
  PQconsumeInput(db->handle);
  bool any = false;
  // The queue is emptied, so several notices that came together count as one wake-up. Each is
  // libpq's memory, freed here.
  while (PGnotify* notice = PQnotifies(db->handle)) {
    PQfreemem(notice);
    any = true;
  }
  return any;
}

/// Takes what the server said went wrong, and whether it was the connection.
bool failed(Connection* db, PGresult* result, std::string* error) {
  *error = std::string("the ladder's database: ") + PQerrorMessage(db->handle);
  while (!error->empty() && error->back() == '\n') error->pop_back();
  // This is what sql->lost reports: true for a broken connection, false for a statement the server
  // refused on a working one.
  db->lost = PQstatus(db->handle) != CONNECTION_OK;
  // The result is freed here, so a caller that returns failed() must not clear it again.
  if (result != nullptr) PQclear(result);
  return false;
}

// Runs one statement with its parameters and, where `rows` is given, turns each column into an
// SqlValue by its type on the server. Results are asked for as text; only Bytes parameters travel
// in binary. On failure `rows` is left empty.
bool runStatement(Connection* db, const char* sql, const std::vector<SqlValue>& params,
                  std::vector<SqlRow>* rows, std::string* error) {
  if (rows != nullptr) rows->clear();
  db->lost = false;
  if (PQstatus(db->handle) != CONNECTION_OK) return failed(db, nullptr, error);
  // Sized once and never grown, as `values` points into these strings until the statement has run.
  std::vector<std::string> texts(params.size());
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size()), formats(params.size());
  for (size_t k = 0; k < params.size(); ++k) {
    const SqlValue& param = params[k];
    switch (param.kind) {
      case SqlValue::Kind::Number:
        texts[k] = std::to_string(param.number);
        break;
      case SqlValue::Kind::Real: {
        char written[32];
        // 17 significant digits bring any double back exactly: 0.1 is sent as 0.10000000000000001.
        // The longest such text, about 24 characters, fits the buffer.
        snprintf(written, sizeof written, "%.17g", param.real);
        texts[k] = written;
        break;
      }
      default:
        texts[k] = param.text;
        break;
    }
    // A null pointer is how libpq is told of an SQL NULL; an empty string would be an empty value
    // instead.
    values[k] = param.kind == SqlValue::Kind::Null ? nullptr : texts[k].data();
    lengths[k] = static_cast<int>(texts[k].size());
    // Bytes go in binary with their length, so they may hold zero bytes. For a text parameter
    // libpq ignores the length and reads up to the first zero.
    formats[k] = param.kind == SqlValue::Kind::Bytes ? 1 : 0;
  }
  PGresult* result;
  std::string text = sql;
  // Transaction control, schema changes, grants and LISTEN are sent directly; anything else is
  // prepared once and kept by name. The test is on exact capitals at the very start, so "begin" or
  // a leading space would take the prepared path.
  bool plain = text == "BEGIN" || text == "COMMIT" || text == "ROLLBACK" ||
               text.rfind("CREATE ", 0) == 0 || text.rfind("ALTER ", 0) == 0 ||
               text.rfind("GRANT ", 0) == 0 || text.rfind("REVOKE ", 0) == 0 ||
               text.rfind("DO ", 0) == 0 || text.rfind("LISTEN ", 0) == 0;
  if (plain) {
    result = PQexecParams(db->handle, dollars(sql).c_str(), static_cast<int>(params.size()),
                          nullptr, values.data(), lengths.data(), formats.data(), 0);
  } else {
    auto found = db->ready.find(text);
    if (found == db->ready.end()) {
      // Names run s0, s1, s2 by the size of the map. They stay distinct because entries are only
      // added until connect() empties the map along with the session. A failed prepare adds none,
      // so its name is free for the next.
      std::string name = "s" + std::to_string(db->ready.size());
      PGresult* made = PQprepare(db->handle, name.c_str(), dollars(sql).c_str(), 0, nullptr);
      if (made == nullptr || PQresultStatus(made) != PGRES_COMMAND_OK) {
        return failed(db, made, error);
      }
      PQclear(made);
      // Keyed by the SQL as the caller wrote it, before dollars(), which is what the lookup above
      // compares.
      found = db->ready.emplace(text, name).first;
    }
    result = PQexecPrepared(db->handle, found->second.c_str(), static_cast<int>(params.size()),
                            values.data(), lengths.data(), formats.data(), 0);
  }
  // libpq gives a null result when it runs out of memory or cannot send, which is counted as a
  // failure here.
  ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return failed(db, result, error);
  if (rows != nullptr) {
    int count = PQntuples(result), columns = PQnfields(result);
    rows->reserve(static_cast<size_t>(count));
    for (int at = 0; at < count; ++at) {
      SqlRow row;
      for (int column = 0; column < columns; ++column) {
        // Asked first, as PQgetvalue gives an empty string for a NULL and the two would look the
        // same.
        if (PQgetisnull(result, at, column)) {
          row.push_back(sqlNull());
          continue;
        }
        const char* value = PQgetvalue(result, at, column);
        int size = PQgetlength(result, at, column);
        // The column's type on the server decides the kind, not the look of the value. COUNT(*) is
        // an int8 and comes as a number, while SUM over int8 is a numeric and so falls through to
        // text.
        switch (PQftype(result, column)) {
          case kInt2:
          case kInt4:
          case kInt8:
            row.push_back(sqlNumber(strtoll(value, nullptr, 10)));
            break;
          case kBool:
            row.push_back(sqlNumber(value[0] == 't' ? 1 : 0));
            break;
          case kFloat4:
          case kFloat8:
            row.push_back(sqlReal(strtod(value, nullptr)));
            break;
          case kBytes:
            row.push_back(sqlBytes(bytesOf(value, size)));
            break;
          default:
            row.push_back(sqlText(std::string(value, size)));
            break;
        }
      }
      rows->push_back(std::move(row));
    }
  }
  PQclear(result);
  return true;
}

}  // namespace

bool isPostgresUrl(const std::string& target) {
  // Only the start is compared, so libpq's "host=... dbname=..." form does not count as a
  // PostgreSQL target.
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

bool openPostgres(const std::string& url, SqlDatabase* sql, std::string* error,
                  const volatile sig_atomic_t* stop, bool redoable) {
  // The functions set below share this one connection, and so do copies of `sql`. It closes when
  // the last of them is gone.
  Database db = std::make_shared<Connection>();
  db->url = url;
  db->redoable = redoable;
  if (!connect(db.get(), error)) return false;
  sql->dialect = Dialect::Postgres;
  sql->run = [db](const char* text, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
                  std::string* error) { return runStatement(db.get(), text, params, rows, error); };
  sql->lost = [db] { return db->lost; };
  sql->reconnect = [db](std::string* error) { return connect(db.get(), error); };
  sql->stop = stop;
  sql->listen = [db](const std::string& channel, std::string* error) {
    // Remembered before the statement runs, so a connection lost during LISTEN still gets the
    // channel from the next connect().
    db->channels.push_back(channel);
    return runStatement(db.get(), ("LISTEN " + channel).c_str(), {}, nullptr, error);
  };
  // A reconnect brings a new socket, so the number must be asked for again after one and not kept.
  sql->noticeFd = [db] { return db->handle != nullptr ? PQsocket(db->handle) : -1; };
  sql->takeNotices = [db] { return takeNotices(db.get()); };
  // Never waits: where another session has the key, the call succeeds with `held` false. Where the
  // call itself fails, `held` is left as it was.
  sql->holdLock = [db](long long key, bool* held, std::string* error) {
    std::vector<SqlRow> rows;
    if (!runStatement(db.get(), ("SELECT pg_try_advisory_lock(" + std::to_string(key) + ")").c_str(),
                      {}, &rows, error)) {
      return false;
    }
    *held = !rows.empty() && numberAt(rows[0], 0) == 1;
    // Only a lock really won is remembered; connect() fails where it cannot take back a key in
    // this list.
    if (*held) db->locks.push_back(key);
    return true;
  };
  return true;
}

bool openPostgresStore(const std::string& url, bool create, LadderStore* store, std::string* error,
                       const volatile sig_atomic_t* stop, bool redoable) {
  SqlDatabase sql;
  if (!openPostgres(url, &sql, error, stop, redoable)) return false;
  // Without `create`, the table ladder_meta in the current schema is looked for first, so that a
  // mistyped URL is refused before makeSqlStore() gets to work on that database.
  if (!create) {
    long long there = 0;
    if (!sqlNumberOf(sql,
                     "SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() AND "
                     "tablename = 'ladder_meta'",
                     &there, error)) {
      return false;
    }
    if (there == 0) {
      *error = "the database holds no ladder: make one with sparring ladder new --db URL";
      return false;
    }
  }
  return makeSqlStore(sql, store, error);
}

bool grantWorkerRole(const std::string& url, const std::string& role, std::string* error) {
  // A role's name cannot be sent as a parameter of GRANT and becomes part of the SQL text, so it
  // is checked before anything is opened.
  if (!isPlainRole(role)) {
    *error = "the account " + role +
             " is no plain name (small letters, digits and _, not a digit first)";
    return false;
  }
  LadderStore store;
  SqlDatabase sql;
  // The store is opened first, without `create`, so the grants are made only where a ladder
  // already stands. They run on a second connection of their own.
  if (!openPostgresStore(url, false, &store, error) || !openPostgres(url, &sql, error)) {
    return false;
  }
  // In one transaction, so that a grant that fails does not leave the role with only some of its
  // rights.
  return sqlTransaction(sql, error, [&] {
    for (const std::string& statement : workerGrants(role)) {
      if (!sqlRun(sql, statement.c_str(), error)) return false;
    }
    return true;
  });
}

}  // namespace sparring
