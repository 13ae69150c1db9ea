#!/usr/bin/env bash
# Whether the lockstep holds for robots that hand work between threads and
# processes, and for runtimes that keep timers of their own (the Java robot
# with two collectors, a multiprocessing Python robot, Go): plays the same
# league RUNS times, beside HOGS busy loops on every core (1; HOGS=0 leaves
# the machine alone), and prints how many runs gave another results.jsonl
# than the first and how many robots were taken out. Each run plays a
# second league too, vormak against a Java robot that throws at its 65th
# radar message (so is taken out of each battle that lasts that long, in
# the tick it threw in, on its way out of the virtual machine). With HALF=1 only the
# even runs are loaded, so that quiet and busy runs are compared.
#
#   bash bench/lockstep_stress.sh [RUNS [SEEDS]]     (20 runs of 30 seeds)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
seeds=${2:-30}
build=${BUILD:-build}
[ -x "$build/sparring/sparring" ] && [ -x "$build/sparring/go_robot" ] &&
  [ -f "$build/sparring/java_robot/Robot.class" ] || {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
}
robots=(./"$build"/vormak sparring/test_robots/coprocess.sh
        sparring/test_robots/worker_threads.js ./"$build"/sparring/go_robot
        sparring/test_robots/chain.sh ./"$build"/sparring/java_robot_default.sh
        ./"$build"/sparring/java_robot_parallel.sh sparring/test_robots/multiprocess.py)
throwing=(./"$build"/vormak ./"$build"/sparring/java_robot_throwing.sh)
work=$(mktemp -d)
hogs=()
unhog() {
  [ ${#hogs[@]} -gt 0 ] && kill "${hogs[@]}" 2>/dev/null
  hogs=()
}
stop() {
  unhog
  rm -rf "$work"
}
trap stop EXIT
hog() {
  for _ in $(seq $(( $(nproc) * ${HOGS:-1} ))); do
    (while :; do :; done) &
    hogs+=($!)
  done
}
echo "league: seeds 1-$seeds, 2 games of at most 300 ticks, ${robots[*]}; then ${throwing[*]}"
echo "hogs a core: ${HOGS:-1}$([ "${HALF:-0}" = 1 ] && echo ', in the even runs only'), runs: $runs"
differ=0 out=0
# Think times vary from run to run; all else must not.
strip() { sed -E 's/, "think_us": \{[^}]*\}//g' "$1"; }
[ "${HALF:-0}" = 1 ] || hog
for run in $(seq "$runs"); do
  if [ "${HALF:-0}" = 1 ]; then
    unhog
    [ $((run % 2)) = 0 ] && hog
  fi
  start=$(date +%s.%N)
  "$build/sparring/sparring" league --seeds "1-$seeds" --games 2 --jobs 3 --ticks 300 \
    --keep failures --out "$work/run$run" "${robots[@]}" >/dev/null 2>"$work/err$run"
  "$build/sparring/sparring" league --seeds "1-$seeds" --games 2 --jobs 3 --ticks 300 \
    --keep failures --out "$work/throwing$run" "${throwing[@]}" >/dev/null 2>>"$work/err$run"
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  taken=$(grep -o '"problem": "[^"]*"' "$work/run$run/results.jsonl" | wc -l || true)
  out=$((out + taken))
  if ! cmp -s <(strip "$work/run1/results.jsonl") <(strip "$work/run$run/results.jsonl") ||
     ! cmp -s <(strip "$work/throwing1/results.jsonl") <(strip "$work/throwing$run/results.jsonl"); then
    differ=$((differ + 1))
    same=no
  else
    same=yes
  fi
  printf 'run %2d: %5.1f s, %s, same as run 1: %s, robots taken out: %d\n' "$run" "$seconds" \
    "$([ ${#hogs[@]} -gt 0 ] && echo "${#hogs[@]} hogs" || echo quiet)" "$same" "$taken"
  grep -o '"problem": "[^"]*"' "$work/run$run/results.jsonl" | sort | uniq -c | sed 's/^/    /' || true
done
echo "runs that differ from the first: $differ of $runs"
echo "robots taken out, the throwing one's league aside: $out"
