// The ladder's migrations.
#include "sparring/ladder/schema.h"

namespace sparring {

std::vector<Migration> ladderMigrations(Dialect dialect) {
  const bool lite = dialect == Dialect::Sqlite;
  // A battle's number is its row's own key in SQLite; a table keyed by
  // more than one column keeps no second copy of its key there.
  const std::string number = lite ? " INTEGER PRIMARY KEY" : " BIGINT PRIMARY KEY";
  const std::string byKey = lite ? " WITHOUT ROWID" : "";
  const std::string bytes = lite ? " BLOB" : " BYTEA";
  return {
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
      {2,
       {
           // A battle is planned, then taken by a player under a lease
           // (until then, in seconds since the epoch), then done once its
           // result is in: a result counts once, for the lease it was
           // played under. Only the battles not done are looked up by state.
           "CREATE TABLE battles ("
           " id" + number + ","
           " seed BIGINT NOT NULL,"
           " state TEXT NOT NULL CHECK (state IN ('planned', 'playing', 'done')),"
           " planned_at BIGINT NOT NULL,"
           " taken_by TEXT NOT NULL DEFAULT '',"
           " lease_until BIGINT NOT NULL DEFAULT 0,"
           " done_at BIGINT)",
           "CREATE INDEX battles_by_state ON battles (state, id) WHERE state <> 'done'",
           "CREATE TABLE battle_entrants ("
           " battle BIGINT NOT NULL REFERENCES battles (id),"
           " place INTEGER NOT NULL,"
           " entry BIGINT NOT NULL REFERENCES entries (id),"
           " PRIMARY KEY (battle, place))" + byKey,
           // The result of a battle, the line of results.jsonl that tells
           // it, packed (line_coding.h).
           "CREATE TABLE results ("
           " battle" + number + " REFERENCES battles (id),"
           " line" + bytes + " NOT NULL)",
       }},
      {3,
       {
           // The counts each result adds, kept as it is counted, so that a
           // table or the schedule reads a row a pair, never every line.
           "CREATE TABLE pair_counts ("
           " first BIGINT NOT NULL REFERENCES entries (id),"
           " second BIGINT NOT NULL REFERENCES entries (id),"
           " battles BIGINT NOT NULL,"
           " first_wins BIGINT NOT NULL,"
           " draws BIGINT NOT NULL,"
           " second_wins BIGINT NOT NULL,"
           " PRIMARY KEY (first, second))" + byKey,
           "CREATE TABLE entry_problems ("
           " entry BIGINT NOT NULL REFERENCES entries (id),"
           " kind TEXT NOT NULL,"
           " times BIGINT NOT NULL,"
           " PRIMARY KEY (entry, kind))" + byKey,
           // Every entry's rating after the battles that brought an update.
           "CREATE TABLE ratings ("
           " after_battle BIGINT NOT NULL,"
           " entry BIGINT NOT NULL REFERENCES entries (id),"
           " elo DOUBLE PRECISION,"
           " low DOUBLE PRECISION,"
           " high DOUBLE PRECISION,"
           " unbounded INTEGER NOT NULL DEFAULT 0,"
           " PRIMARY KEY (entry, after_battle))" + byKey,
           "CREATE INDEX battle_entrants_by_entry ON battle_entrants (entry, battle)",
           // What a battle is played with, so that it can be played again.
           "ALTER TABLE battles ADD COLUMN ticks BIGINT NOT NULL DEFAULT 0",
           "ALTER TABLE battles ADD COLUMN games BIGINT NOT NULL DEFAULT 0",
       }},
      {4,
       {
           // Who played each result, and the hash of what its robots and
           // host said in it, so that another worker's replay of it is
           // compared; a result held back until its check is not counted.
           "ALTER TABLE results ADD COLUMN played_by TEXT NOT NULL DEFAULT ''",
           "ALTER TABLE results ADD COLUMN transcript TEXT NOT NULL DEFAULT ''",
           "ALTER TABLE results ADD COLUMN counted INTEGER NOT NULL DEFAULT 1",
           // The workers that play on other machines, each known by a token
           // of which only the hash is kept.
           "CREATE TABLE workers ("
           " name TEXT PRIMARY KEY,"
           " token_hash TEXT NOT NULL,"
           " added_at BIGINT NOT NULL,"
           " seen_at BIGINT NOT NULL DEFAULT 0,"
           " battles BIGINT NOT NULL DEFAULT 0,"
           " first_at BIGINT NOT NULL DEFAULT 0,"
           " checks_passed BIGINT NOT NULL DEFAULT 0,"
           " checks_failed BIGINT NOT NULL DEFAULT 0,"
           " quarantined_at BIGINT,"
           " proof BIGINT NOT NULL DEFAULT 0)",
           // A battle played again by another worker, to check a result:
           // taken and held as a battle is, its own result kept beside it.
           "CREATE TABLE checks ("
           " id" + number + ","
           " battle BIGINT NOT NULL REFERENCES battles (id),"
           " state TEXT NOT NULL CHECK (state IN ('planned', 'playing', 'done')),"
           " taken_by TEXT NOT NULL DEFAULT '',"
           " lease_until BIGINT NOT NULL DEFAULT 0,"
           " played_by TEXT NOT NULL DEFAULT '',"
           " transcript TEXT NOT NULL DEFAULT '',"
           " line" + bytes + ","
           " done_at BIGINT)",
           "CREATE INDEX checks_by_state ON checks (state, id) WHERE state <> 'done'",
           "CREATE INDEX checks_by_battle ON checks (battle)",
           // The results of a quarantined worker, out of the counts.
           "CREATE TABLE set_aside ("
           " battle BIGINT NOT NULL REFERENCES battles (id),"
           " played_by TEXT NOT NULL,"
           " transcript TEXT NOT NULL,"
           " line" + bytes + " NOT NULL,"
           " PRIMARY KEY (battle, played_by))" + byKey,
           // Robots' files for workers elsewhere to fetch, by their hash.
           "CREATE TABLE robot_packs (hash TEXT PRIMARY KEY, pack" + bytes + " NOT NULL)",
           "CREATE INDEX results_held ON results (battle) WHERE counted = 0",
       }},
  };
}

int latestSchemaVersion() { return ladderMigrations(Dialect::Sqlite).back().version; }

}  // namespace sparring
