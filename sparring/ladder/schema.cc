// The ladder's migrations.
#include "sparring/ladder/schema.h"

namespace sparring {

namespace {

/// A lease that no longer runs out: held by a worker that handed in its
/// result, until the ladder counts it.
constexpr const char* kHandedIn = "4611686018427387904";

/// What workers on other machines hand in, to be counted by the ladder's
/// play; the ladder's own keys, which no worker reads; and in PostgreSQL the
/// only calls a worker's account may make, each of which lets in a worker
/// by its token first, with the database's own clock for leases.
std::vector<std::string> workerCalls(bool lite, const std::string& counted) {
  std::vector<std::string> statements = {
      "CREATE TABLE ladder_keys (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
      // A lease run out is found at once, however many battles are held.
      "CREATE INDEX battles_by_lease ON battles (lease_until) WHERE state = 'playing'",
      "CREATE INDEX checks_by_lease ON checks (lease_until) WHERE state = 'playing'",
      "CREATE TABLE hand_ins ("
      " id" + counted + ","
      " battle BIGINT NOT NULL,"
      " check_id BIGINT NOT NULL,"
      " player TEXT NOT NULL,"
      " holder TEXT NOT NULL,"
      " line TEXT NOT NULL,"
      " transcript TEXT NOT NULL)",
  };
  if (lite) return statements;
  const std::string handedIn = kHandedIn;
  // A check is never played by a worker that played its battle already.
  const std::string fresh =
      "NOT EXISTS (SELECT 1 FROM results r WHERE r.battle = c.battle AND r.played_by = p_name) "
      "AND NOT EXISTS (SELECT 1 FROM checks d WHERE d.battle = c.battle AND "
      "d.played_by = p_name)";
  const std::string definer =
      " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$ ";
  std::vector<std::string> functions = {
      // '' where the worker of that name and token may play, else why not.
      "CREATE FUNCTION ladder_worker_ok(p_name TEXT, p_token TEXT) RETURNS TEXT" + definer +
          "DECLARE w RECORD; "
          "BEGIN "
          "SELECT token_hash, quarantined_at INTO w FROM workers WHERE name = p_name; "
          "IF NOT FOUND OR w.token_hash <> encode(sha256(convert_to(p_token, 'UTF8')), 'hex') "
          "THEN RETURN 'unknown'; END IF; "
          "IF w.quarantined_at IS NOT NULL THEN RETURN 'quarantined'; END IF; "
          // Heard of now: written at most every 5 s, not at every call.
          "UPDATE workers SET seen_at = extract(epoch FROM now())::BIGINT WHERE name = p_name "
          "AND seen_at < extract(epoch FROM now())::BIGINT - 5; "
          "RETURN ''; "
          "END $$",
      // The next check, then the next battle, for p_holder (one process of
      // worker p_name's) until p_until: skipping rows that others are
      // taking this moment, and any check of a battle p_name played.
      "CREATE FUNCTION ladder_take_for(p_name TEXT, p_holder TEXT, p_now BIGINT, p_until BIGINT) "
      "RETURNS TABLE (taken_battle BIGINT, taken_check BIGINT)" + definer +
          "DECLARE chosen BIGINT; "
          "BEGIN "
          // What a worker takes can be taken again, so a take that a
          // crash of the server loses loses nothing: it waits for no disk.
          "PERFORM set_config('synchronous_commit', 'off', true); "
          // Each look one index's: a lease run out first, then the first
          // planned, checks before battles.
          "SELECT c.id INTO chosen FROM checks c WHERE c.state = 'playing' AND "
          "c.lease_until < p_now AND " + fresh + " ORDER BY c.lease_until LIMIT 1 "
          "FOR UPDATE OF c SKIP LOCKED; "
          "IF NOT FOUND THEN "
          "SELECT c.id INTO chosen FROM checks c WHERE c.state = 'planned' AND " + fresh +
          " ORDER BY c.id LIMIT 1 FOR UPDATE OF c SKIP LOCKED; "
          "END IF; "
          "IF FOUND THEN "
          "UPDATE checks SET state = 'playing', taken_by = p_holder, lease_until = p_until "
          "WHERE id = chosen RETURNING checks.battle, checks.id INTO taken_battle, taken_check; "
          "RETURN NEXT; RETURN; "
          "END IF; "
          "SELECT b.id INTO chosen FROM battles b WHERE b.state = 'playing' AND "
          "b.lease_until < p_now ORDER BY b.lease_until LIMIT 1 FOR UPDATE SKIP LOCKED; "
          "IF NOT FOUND THEN "
          "SELECT b.id INTO chosen FROM battles b WHERE b.state = 'planned' ORDER BY b.id "
          "LIMIT 1 FOR UPDATE SKIP LOCKED; "
          "END IF; "
          "IF FOUND THEN "
          "UPDATE battles SET state = 'playing', taken_by = p_holder, lease_until = p_until "
          "WHERE id = chosen; "
          "taken_battle := chosen; taken_check := 0; RETURN NEXT; "
          "END IF; "
          "END $$",
      // Why worker p_name may not act as p_holder: '' where it may. A
      // holder is the worker's name, '@' and what tells its process apart.
      "CREATE FUNCTION ladder_holder_ok(p_name TEXT, p_token TEXT, p_holder TEXT) RETURNS TEXT" +
          definer +
          "BEGIN "
          "IF left(p_holder, length(p_name) + 1) <> p_name || '@' THEN "
          "RETURN 'not a holder of its own'; END IF; "
          "RETURN ladder_worker_ok(p_name, p_token); "
          "END $$",
      "CREATE FUNCTION ladder_take(p_name TEXT, p_token TEXT, p_holder TEXT, p_seconds BIGINT) "
      "RETURNS TABLE (taken_battle BIGINT, taken_check BIGINT)" + definer +
          "DECLARE said TEXT; moment BIGINT := extract(epoch FROM now())::BIGINT; "
          "BEGIN "
          "said := ladder_holder_ok(p_name, p_token, p_holder); "
          "IF said <> '' THEN RAISE EXCEPTION 'worker %: %', p_name, said; END IF; "
          "RETURN QUERY SELECT * FROM ladder_take_for(p_name, p_holder, moment, "
          "moment + LEAST(GREATEST(p_seconds, 1), 3600)); "
          "END $$",
      "CREATE FUNCTION ladder_renew(p_name TEXT, p_token TEXT, p_holder TEXT, p_seconds BIGINT) "
      "RETURNS TEXT" + definer +
          "DECLARE said TEXT; moment BIGINT := extract(epoch FROM now())::BIGINT; "
          "until BIGINT := extract(epoch FROM now())::BIGINT + LEAST(GREATEST(p_seconds, 1), 3600); "
          "BEGIN "
          "said := ladder_holder_ok(p_name, p_token, p_holder); "
          "IF said <> '' THEN RETURN said; END IF; "
          "PERFORM set_config('synchronous_commit', 'off', true); "
          // A lease that ran out is lost, taken again or not: never renewed.
          "UPDATE battles SET lease_until = until WHERE state = 'playing' AND "
          "taken_by = p_holder AND lease_until >= moment AND lease_until < " + handedIn + "; "
          "UPDATE checks SET lease_until = until WHERE state = 'playing' AND "
          "taken_by = p_holder AND lease_until >= moment AND lease_until < " + handedIn + "; "
          "RETURN ''; "
          "END $$",
      // 'taken in' where p_holder held it, its lease then held until the
      // ladder counts it; else 'already', 'lost lease' or why not.
      "CREATE FUNCTION ladder_hand_in(p_name TEXT, p_token TEXT, p_holder TEXT, p_battle BIGINT, "
      "p_check BIGINT, p_line TEXT, p_transcript TEXT) RETURNS TEXT" + definer +
          "DECLARE said TEXT; held RECORD; moment BIGINT := extract(epoch FROM now())::BIGINT; "
          "BEGIN "
          "said := ladder_holder_ok(p_name, p_token, p_holder); "
          "IF said <> '' THEN RETURN said; END IF; "
          // A hand-in a crash of the server loses is a lease that runs out:
          // its battle is played again, the same.
          "PERFORM set_config('synchronous_commit', 'off', true); "
          "IF p_check = 0 THEN "
          "SELECT state, taken_by, lease_until INTO held FROM battles WHERE id = p_battle "
          "FOR UPDATE; "
          "ELSE "
          "SELECT state, taken_by, lease_until INTO held FROM checks WHERE id = p_check AND "
          "battle = p_battle FOR UPDATE; "
          "END IF; "
          "IF NOT FOUND THEN RETURN 'lost lease'; END IF; "
          // Handed in before, by this worker: once is enough. Done by
          // another, it was lost.
          "IF held.taken_by = p_holder AND held.lease_until = " + handedIn +
          " THEN RETURN 'already'; END IF; "
          "IF held.state = 'done' THEN "
          "IF (p_check = 0 AND EXISTS (SELECT 1 FROM results WHERE battle = p_battle AND "
          "played_by = p_name)) OR (p_check <> 0 AND EXISTS (SELECT 1 FROM checks WHERE "
          "id = p_check AND played_by = p_name)) THEN RETURN 'already'; END IF; "
          "RETURN 'lost lease'; "
          "END IF; "
          "IF held.state <> 'playing' OR held.taken_by <> p_holder OR held.lease_until < moment "
          "THEN RETURN 'lost lease'; END IF; "
          "IF p_check = 0 THEN "
          "UPDATE battles SET lease_until = " + handedIn + " WHERE id = p_battle; "
          "ELSE "
          "UPDATE checks SET lease_until = " + handedIn + " WHERE id = p_check; "
          "END IF; "
          "INSERT INTO hand_ins (battle, check_id, player, holder, line, transcript) "
          "VALUES (p_battle, p_check, p_name, p_holder, p_line, p_transcript); "
          "PERFORM pg_notify('ladder_handed_in', ''); "
          "RETURN 'taken in'; "
          "END $$",
  };
  for (std::string& function : functions) statements.push_back(std::move(function));
  // A function is anyone's to call unless taken back: these are given to
  // the workers' account alone (workerGrants).
  for (const char* function :
       {"ladder_worker_ok(TEXT, TEXT)", "ladder_holder_ok(TEXT, TEXT, TEXT)",
        "ladder_take_for(TEXT, TEXT, BIGINT, BIGINT)", "ladder_take(TEXT, TEXT, TEXT, BIGINT)",
        "ladder_renew(TEXT, TEXT, TEXT, BIGINT)",
        "ladder_hand_in(TEXT, TEXT, TEXT, BIGINT, BIGINT, TEXT, TEXT)"}) {
    statements.push_back(std::string("REVOKE ALL ON FUNCTION ") + function + " FROM PUBLIC");
  }
  return statements;
}

}  // namespace

std::vector<std::string> workerGrants(const std::string& role) {
  return {
      "DO $$ BEGIN EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', current_schema(), '" + role +
          "'); END $$",
      "GRANT SELECT ON ladder_meta, entries, battles, battle_entrants, robot_packs TO " + role,
      "GRANT EXECUTE ON FUNCTION ladder_take(TEXT, TEXT, TEXT, BIGINT), ladder_renew(TEXT, "
      "TEXT, TEXT, BIGINT), ladder_hand_in(TEXT, TEXT, TEXT, BIGINT, BIGINT, TEXT, TEXT), "
      "ladder_worker_ok(TEXT, TEXT) TO " + role,
  };
}

bool isPlainRole(const std::string& role) {
  if (role.empty() || role.size() > 63 || (role[0] >= '0' && role[0] <= '9')) return false;
  for (char c : role) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::vector<Migration> ladderMigrations(Dialect dialect) {
  const bool lite = dialect == Dialect::Sqlite;
  // A battle's number is its row's own key in SQLite; a table keyed by
  // more than one column keeps no second copy of its key there.
  const std::string number = lite ? " INTEGER PRIMARY KEY" : " BIGINT PRIMARY KEY";
  const std::string byKey = lite ? " WITHOUT ROWID" : "";
  const std::string bytes = lite ? " BLOB" : " BYTEA";
  // A row numbered by the database as it is added.
  const std::string counted =
      lite ? " INTEGER PRIMARY KEY" : " BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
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
           " id" + counted + ","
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
      {5, workerCalls(lite, counted)},
  };
}

int latestSchemaVersion() { return ladderMigrations(Dialect::Sqlite).back().version; }

}  // namespace sparring
