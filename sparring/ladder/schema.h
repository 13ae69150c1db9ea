#pragma once
// The schema of a ladder's store, as the migrations that make it, from the
// first version on: a store of version N has had migrations 1 to N, each
// in a transaction of its own. Their SQL is what SQLite and PostgreSQL
// both take (BIGINT, TEXT, no dialect of either), so that a ladder moves
// between them with the same tables.

#include <string>
#include <vector>

namespace sparring {

struct Migration {
  int version;                          ///< the schema's version once it has run
  std::vector<std::string> statements;  ///< in order
};

/// Every migration, in order of version.
const std::vector<Migration>& ladderMigrations();

/// The version a store has once every migration has run.
int latestSchemaVersion();

}  // namespace sparring
