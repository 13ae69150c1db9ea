#!/usr/bin/env bash
# A ladder played by workers through PostgreSQL, against the same ladder on
# SQLite: a PostgreSQL server of the machine's package is started for the
# bench, as an ordinary user, in a folder of its own.
# - Throughput: 3 workers of 4 jobs each, with the ladder's play planning
#   for them, against one play of 12 jobs on SQLite; the same 32 entries
#   (vormak and the partners under 8 labels each), 12 battles at once, full
#   battles of 1000 ticks. Battles a second of each, over the play from its
#   start to its end, and their ratio (goal at least 0.9). The workers are
#   started before the play and wait for it. Their first results and a
#   share after are played twice, to check them: those plays are part of
#   what the workers do, and counted as nothing.
# - Handing out work: 48 workers take battles at once through the database's
#   own call (ladder_take, its token checked), a battle planned for each
#   taken, with 10,000 battles stored and with 1,000,000; pgbench's mean
#   latency of a take (goal at most 2 ms, and no slower with 1,000,000).
# Figures are printed, never asserted.
#
#   bash bench/ladder_workers.sh        (BATTLES=1000 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target sparring vormak >/dev/null

sparring=$(pwd)/build-bench/sparring/sparring
vormak=$(pwd)/build-bench/vormak
partners=$(dirname "$sparring")
battles=${BATTLES:-1000}
bin=$(pg_config --bindir)
work=$(mktemp -d /tmp/sparring-bench-XXXXXX)
chmod 755 "$work"
server=-1
finish() {
  [ "$server" -gt 0 ] && kill -INT "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
cd "$work"

# The server runs as nobody where the bench runs as root, which it refuses.
as_server() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi; }
mkdir pg && [ "$(id -u)" = 0 ] && chown nobody:nogroup pg
as_server "$bin/initdb" -D pg/data -U ladder --auth=trust -E UTF8 --no-locale --no-sync >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_server "$bin/postgres" -D pg/data -p "$port" -k "$work/pg" -c listen_addresses=127.0.0.1 \
  -c max_connections=200 >pg/server.log 2>&1 &
server=$!
url="postgresql://ladder@127.0.0.1:$port/postgres"
for _ in $(seq 100); do pg_isready -q -d "$url" && break; sleep 0.1; done

words=()
for robot in "$vormak" "$partners/sparring-still" "$partners/sparring-patrol" \
    "$partners/sparring-hunter"; do
  for k in $(seq 8); do words+=(--robot "cmd=$robot" "label=$(basename "$robot")-$k"); done
done
# Battles a second over a play, from its start to its end.
rate() { awk -v n="$battles" -v ms="$(( ($2 - $1) / 1000000 ))" 'BEGIN {printf "%.2f", n * 1000 / ms}'; }

"$sparring" ladder new lite --at-once 12 >/dev/null
"$sparring" ladder add lite "${words[@]}" >/dev/null
start=$(date +%s%N)
"$sparring" ladder play lite --jobs 12 --battles "$battles" > lite.log
lite=$(rate "$start" "$(date +%s%N)")

"$sparring" ladder new --db "$url" --cache cache --at-once 12 >/dev/null
"$sparring" ladder add --db "$url" --cache cache "${words[@]}" >/dev/null
workers=()
for w in 1 2 3; do
  "$sparring" ladder worker-add --db "$url" "w$w" | tail -1 > "w$w.token"
  "$sparring" ladder worker --db "$url" --name "w$w" --token-file "w$w.token" --cache "c$w" \
    --jobs 4 > "w$w.log" 2>&1 &
  workers+=($!)
done
start=$(date +%s%N)
"$sparring" ladder play --db "$url" --cache cache --battles "$battles" > far.log
far=$(rate "$start" "$(date +%s%N)")
kill -TERM "${workers[@]}"
wait "${workers[@]}" || true
printf 'battles a second, 1000 ticks, 32 entries, 12 at once:\n'
printf '  SQLite, one play of 12 jobs:        %s\n' "$lite"
printf '  PostgreSQL, 3 workers of 4 jobs:    %s\n' "$far"
printf '  ratio (goal at least 0.9):          %s\n' "$(awk -v a="$far" -v b="$lite" 'BEGIN {printf "%.2f", a / b}')"

# Handing out work: the database's own take, 48 workers at once.
psql -q -d "$url" <<'SQL'
INSERT INTO workers (name, token_hash, added_at)
  SELECT 'h' || i, encode(sha256(convert_to('token' || i, 'UTF8')), 'hex'), 0
  FROM generate_series(1, 48) AS i;
SQL
# Each worker takes a battle, and one more is planned for it, as the play
# plans one for each taken: 200 are waiting at any time. The take's own
# latency is pgbench's for its statement (-r).
cat > take.sql <<'SQL'
SELECT * FROM ladder_take('h' || (:client_id + 1), 'token' || (:client_id + 1),
                           'h' || (:client_id + 1) || '@bench', 600);
INSERT INTO battles (id, seed, state, planned_at, ticks, games)
  VALUES (nextval('bench_ids'), 0, 'planned', 0, 1000, 1);
SQL
for stored in 10000 1000000; do
  psql -q -d "$url" <<SQL
DELETE FROM checks; DELETE FROM hand_ins;
DELETE FROM battle_entrants; DELETE FROM results; DELETE FROM battles;
SET client_min_messages = warning;
DROP SEQUENCE IF EXISTS bench_ids;
CREATE SEQUENCE bench_ids START $((stored + 1));
-- All done but the last 200, which wait to be taken.
INSERT INTO battles (id, seed, state, planned_at, ticks, games)
  SELECT i, i, CASE WHEN i > $stored - 200 THEN 'planned' ELSE 'done' END, 0, 1000, 1
  FROM generate_series(1, $stored) AS i;
VACUUM ANALYZE battles;
SQL
  # Once to warm the server's caches and plans, then measured.
  pgbench -n -c 48 -j "$(nproc)" -t 50 -f take.sql "$url" >/dev/null 2>&1
  latency=$(pgbench -n -r -c 48 -j "$(nproc)" -t 500 -f take.sql "$url" 2>/dev/null |
    awk '/ladder_take/ {print $1; exit}')
  printf 'a take with %7d battles stored, 48 workers at once: %s ms (goal at most 2)\n' \
    "$stored" "$latency"
done
