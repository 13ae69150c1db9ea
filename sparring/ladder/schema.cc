// The ladder's migrations.
#include "sparring/ladder/schema.h"

namespace sparring {

const std::vector<Migration>& ladderMigrations() {
  static const std::vector<Migration> migrations = {
      {1,
       {
           // What the ladder says of itself: its schema's version among it.
           "CREATE TABLE ladder_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
           "CREATE TABLE entries ("
           " id BIGINT PRIMARY KEY,"
           " label TEXT NOT NULL,"
           " version BIGINT NOT NULL,"
           " hash TEXT NOT NULL,"
           " command TEXT NOT NULL,"
           " added_at BIGINT NOT NULL,"
           " retired_at BIGINT,"
           " UNIQUE (label, version),"
           " UNIQUE (label, hash))",
       }},
  };
  return migrations;
}

int latestSchemaVersion() { return ladderMigrations().back().version; }

}  // namespace sparring
