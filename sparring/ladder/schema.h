#pragma once
// The schema of a ladder's store, as the migrations that make it, from the
// first version on: a store of version N has had migrations 1 to N, each
// in a transaction of its own. Their SQL is what SQLite and PostgreSQL
// both take, but for a battle's number (SQLite's rowid), the tables kept
// by their key alone (WITHOUT ROWID, which SQLite alone has) and the bytes
// of a result (BLOB, BYTEA): the same tables in both, each as compact as
// its database makes it.

#include <string>
#include <vector>

namespace sparring {

enum class Dialect { Sqlite, Postgres };

struct Migration {
  int version;                          ///< the schema's version once it has run
  std::vector<std::string> statements;  ///< in order
};

/// Every migration, in order of version, in `dialect`.
std::vector<Migration> ladderMigrations(Dialect dialect);

/// The statements that let the database account `role` (a plain name,
/// isPlainRole) do what a worker does, in PostgreSQL, and no more: read
/// the battles, entries and robots' files, and take, renew and hand in
/// battles through the calls that let a worker in by its token.
std::vector<std::string> workerGrants(const std::string& role);
bool isPlainRole(const std::string& role);

/// The version a store has once every migration has run.
int latestSchemaVersion();

}  // namespace sparring
