#!/usr/bin/env bash
# Whether the lockstep holds for robots that hand work between threads and
# processes: plays the same league RUNS times, beside a CPU hog on every core
# (HOG=0 leaves the machine alone), and prints how many runs gave another
# results.jsonl than the first and how many robots were taken out.
#
#   bash bench/lockstep_stress.sh [RUNS [SEEDS]]     (20 runs of 30 seeds)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
seeds=${2:-30}
build=${BUILD:-build}
[ -x "$build/sparring/sparring" ] && [ -x "$build/sparring/go_robot" ] || {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
}
robots=(./"$build"/vormak sparring/test_robots/threaded.py sparring/test_robots/worker.py
        sparring/test_robots/coprocess.sh sparring/test_robots/worker_threads.js
        ./"$build"/sparring/go_robot sparring/test_robots/chain.sh)
work=$(mktemp -d)
hogs=()
stop() {
  [ ${#hogs[@]} -gt 0 ] && kill "${hogs[@]}" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
if [ "${HOG:-1}" = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    hogs+=($!)
  done
fi
echo "league: seeds 1-$seeds, 2 games of at most 300 ticks, ${robots[*]}"
echo "hog: ${HOG:-1}, runs: $runs"
differ=0 out=0
# Think times vary from run to run; all else must not.
strip() { sed -E 's/, "think_us": \{[^}]*\}//g' "$1"; }
for run in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$build/sparring/sparring" league --seeds "1-$seeds" --games 2 --jobs 3 --ticks 300 \
    --keep failures --out "$work/run$run" "${robots[@]}" >/dev/null 2>"$work/err$run"
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  taken=$(grep -o '"problem": "[^"]*"' "$work/run$run/results.jsonl" | wc -l || true)
  out=$((out + taken))
  if ! cmp -s <(strip "$work/run1/results.jsonl") <(strip "$work/run$run/results.jsonl"); then
    differ=$((differ + 1))
    same=no
  else
    same=yes
  fi
  printf 'run %2d: %5.1f s, same as run 1: %s, robots taken out: %d\n' "$run" "$seconds" "$same" "$taken"
  grep -o '"problem": "[^"]*"' "$work/run$run/results.jsonl" | sort | uniq -c | sed 's/^/    /' || true
done
echo "runs that differ from the first: $differ of $runs"
echo "robots taken out: $out"
