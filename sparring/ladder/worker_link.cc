// A worker's reach into a ladder's database.
#include "sparring/ladder/worker_link.h"

#include <unistd.h>

#include "sparring/ladder/checks.h"
#include "sparring/ladder/postgres_store.h"
#include "sparring/ladder/sql_store.h"

namespace sparring {

namespace {

/// Battle `id` as a worker may read it: its seed, ticks, games, entrants.
bool battleForWorker(const SqlDatabase& db, long long id, LadderBattle* battle,
                     std::string* error) {
  std::vector<SqlRow> rows, entrants;
  if (!db.run("SELECT seed, ticks, games FROM battles WHERE id = ?1", {sqlNumber(id)}, &rows,
              error) ||
      !db.run("SELECT entry FROM battle_entrants WHERE battle = ?1 ORDER BY place", {sqlNumber(id)},
              &entrants, error)) {
    return false;
  }
  // A missing battle is an error rather than "none free", since its number came from the
  // database's own answer.
  if (rows.empty()) {
    *error = "the ladder has no battle " + std::to_string(id);
    return false;
  }
  battle->id = id;
  // A seed read as a negative number wraps to the upper half of the unsigned range, -1 becoming
  // the largest 64-bit value.
  battle->seed = static_cast<uint64_t>(numberAt(rows[0], 0));
  battle->ticks = static_cast<int>(numberAt(rows[0], 1));
  battle->games = static_cast<int>(numberAt(rows[0], 2));
  battle->state = LadderBattle::State::Playing;
  battle->entrants.clear();
  // The query's order by place is kept, because tallyOf matches robots to entrants by their
  // position.
  for (const SqlRow& row : entrants) battle->entrants.push_back(numberAt(row, 0));
  return true;
}

}  // namespace

bool openWorkerLink(const std::string& url, const std::string& name, const std::string& token,
                    WorkerLink* link, std::string* error, const volatile sig_atomic_t* stop) {
  // This process, told apart from any other of the same worker's: each
  // holds its own battles, and a lease one of them lets run out is lost.
  char host[256] = "";
  // The last byte stays zero, so a host name cut short still ends properly.
  gethostname(host, sizeof host - 1);
  // The process number alone could recur on another host or in a later process; the host's name
  // and a piece of a newly made token are added to it. take, renew and handIn must all give this
  // same holder.
  std::string holder =
      name + "@" + host + ":" + std::to_string(getpid()) + ":" + makeWorkerToken().substr(0, 8);
  SqlDatabase db;
  if (!openPostgres(url, &db, error, stop) || !makeSqlStore(db, &link->store, error, false)) {
    return false;
  }
  // These functions are called after this one has returned, so they capture copies of the name,
  // token and holder, not references to them.
  link->signIn = [db, name, token](std::string* error) {
    std::string said;
    bool asked = sqlRead(db, error, [&] {
      std::vector<SqlRow> rows;
      if (!db.run("SELECT ladder_worker_ok(?1, ?2)", {sqlText(name), sqlText(token)}, &rows,
                  error)) {
        return false;
      }
      // An empty text is the database's yes; no row at all is treated as "unknown".
      said = rows.empty() ? "unknown" : textAt(rows[0], 0);
      return true;
    });
    // Here the query itself failed, and error already tells why.
    if (!asked) return false;
    if (said == "unknown") *error = "the ladder knows no worker " + name + " of that token";
    if (said == "quarantined") {
      *error = "worker " + name +
               " is quarantined: a check of its results found another result; it gets no "
               "work until a person clears it (sparring ladder worker-clear)";
    }
    return said.empty();
  };
  link->take = [db, name, token, holder](long long seconds, LadderBattle* taken, bool* found,
                                         std::string* error) {
    // Taking the lease and reading its battle succeed or fail together for the caller: found turns
    // true only once the battle has been read in full.
    return sqlRead(db, error, [&] {
      *found = false;
      std::vector<SqlRow> rows;
      if (!db.run("SELECT taken_battle, taken_check FROM ladder_take(?1, ?2, ?3, ?4)",
                  {sqlText(name), sqlText(token), sqlText(holder), sqlNumber(seconds)}, &rows,
                  error)) {
        return false;
      }
      // Nothing to take is a success, with found left false, so the caller can tell it from a
      // failed call and simply ask again later.
      if (rows.empty()) return true;
      if (!battleForWorker(db, numberAt(rows[0], 0), taken, error)) return false;
      // A number other than 0 marks a check of an earlier battle; the worker hands it back with
      // its result.
      taken->check = numberAt(rows[0], 1);
      taken->takenBy = holder;
      *found = true;
      return true;
    });
  };
  // No battle is named, since one call covers all that the worker holds.
  link->renew = [db, name, token, holder](long long seconds, std::string* error) {
    std::string said;
    bool asked = sqlRead(db, error, [&] {
      std::vector<SqlRow> rows;
      if (!db.run("SELECT ladder_renew(?1, ?2, ?3, ?4)",
                  {sqlText(name), sqlText(token), sqlText(holder), sqlNumber(seconds)}, &rows,
                  error)) {
        return false;
      }
      said = rows.empty() ? "unknown" : textAt(rows[0], 0);
      return true;
    });
    if (asked && !said.empty()) *error = "worker " + name + ": " + said;
    // False stands both for a database that could not be asked and for one that refused; error
    // tells which.
    return asked && said.empty();
  };
  link->handIn = [db, name, token, holder](const BattleReport& report, std::string* said,
                                           std::string* error) {
    // Unlike in renew, a refusal is no failure here: true means only that the database answered,
    // and the caller must read said to learn whether the result was taken in.
    return sqlRead(db, error, [&] {
      std::vector<SqlRow> rows;
      if (!db.run("SELECT ladder_hand_in(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                  {sqlText(name), sqlText(token), sqlText(holder), sqlNumber(report.battle),
                   sqlNumber(report.check), sqlText(report.line), sqlText(report.transcript)},
                  &rows, error)) {
        return false;
      }
      *said = rows.empty() ? "unknown" : textAt(rows[0], 0);
      return true;
    });
  };
  return true;
}

}  // namespace sparring
