#!/usr/bin/env bash
# What a ladder costs beyond the battles it plays: a ladder of vormak and
# the partners plays battle after battle, and a league of the same robots
# plays as many battles of the same length, at one job and at a job on
# every CPU; printed as battles a second and as the ladder's over the
# league's (goal at least 0.95). With a job on every CPU the ladder needs
# many more entries than CPUs, as no entry plays two battles at once and
# battle k waits for battle k - w to end (docs/ladder.md): there, each of
# the four robots joins it under 16 labels (64 entries, a league's most),
# and the ladder plays up to twice as many battles at once as it has jobs,
# so that a long battle holds up none. One-tick battles show what each
# battle costs beyond its ticks; full ones, what a user sees. Figures are
# printed, never asserted.
#
#   bash bench/ladder_overhead.sh        (BATTLES=600 ROUNDS=3 by default: the
#                                         medians of ROUNDS runs of each)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target sparring vormak >/dev/null

sparring=$(pwd)/build-bench/sparring/sparring
vormak=$(pwd)/build-bench/vormak
battles=${BATTLES:-600}
rounds=${ROUNDS:-3}
cpus=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b - a) / 1e9}'; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# The robots, each under `copies` labels: as ladder and league words. A
# partner under a label of its own is its program beside sparring.
partners=$(dirname "$sparring")
robots() {
  local copies=$1 robot k
  if [ "$copies" -eq 1 ]; then printf '%s\n' "$vormak" @still @patrol @hunter; return; fi
  for robot in "$vormak" "$partners/sparring-still" "$partners/sparring-patrol" \
      "$partners/sparring-hunter"; do
    for k in $(seq "$copies"); do
      echo "--robot"; echo "cmd=$robot"; echo "label=$(basename "$robot")-$k"
    done
  done
}

# One ladder's play and one league's, of jobs, copies of each robot and
# ticks: their seconds, and the league's battles.
once() {
  local jobs=$1 copies=$2 ticks=$3 atOnce=$4 battles=$5 entries start end seeds per
  mapfile -t words < <(robots "$copies")
  entries=$((4 * copies))
  rm -rf ladder league
  "$sparring" ladder new ladder --at-once "$atOnce" >/dev/null
  "$sparring" ladder add ladder "${words[@]}" >/dev/null
  # Each timed from its start to its last battle's result, a line each
  # (the ladder's to its standard output), not to its end.
  start=$(date +%s%N)
  "$sparring" ladder play ladder --battles "$battles" --jobs "$jobs" --ticks "$ticks" --keep none \
    > said &
  local play=$!
  until [ "$(grep -c '^battle ' said)" -ge "$battles" ]; do sleep 0.005; done
  end=$(date +%s%N)
  wait "$play"
  echo "ladder $(seconds "$start" "$end")"
  # A league of every pair, as many seeds as make as many battles.
  per=$((entries * (entries - 1) / 2))
  seeds=$(((battles + per - 1) / per))
  start=$(date +%s%N)
  "$sparring" league --pairs --seeds "1-$seeds" --jobs "$jobs" --ticks "$ticks" --keep none \
    --out league "${words[@]}" >/dev/null 2>&1 &
  local league=$!
  # Not to the end of its table (ratings bootstrapped over its battles, a
  # minute with 64 robots), which is not waited for.
  until [ -f league/results.jsonl ] && [ "$(wc -l < league/results.jsonl)" -ge $((seeds * per)) ]; do
    sleep 0.005
  done
  end=$(date +%s%N)
  kill "$league" 2>/dev/null || true
  wait "$league" || true
  echo "league $(seconds "$start" "$end") $((seeds * per))"
}

# The medians of `rounds` of them. Prints the line of figures.
run() {
  local jobs=$1 copies=$2 ticks=$3 atOnce=$4 battles=$5 k ladder league played
  : > times
  for k in $(seq "$rounds"); do once "$@" >> times; done
  ladder=$(awk '$1 == "ladder" {print $2}' times | median)
  league=$(awk '$1 == "league" {print $2}' times | median)
  played=$(awk '$1 == "league" {print $3; exit}' times)
  awk -v j="$jobs" -v e="$((4 * copies))" -v t="$ticks" -v b="$battles" -v lb="$played" \
      -v l="$ladder" -v g="$league" 'BEGIN {
    printf "%4d jobs, %3d entries, %4d ticks: ladder %7.1f battles/s, league %7.1f battles/s: %.2f\n",
           j, e, t, b / l, lb / g, (b / l) / (lb / g) }'
}

echo "a ladder against a league of the same robots ($cpus CPUs), medians of $rounds runs"
for ticks in 1 1000; do
  run 1 1 "$ticks" 1 "$battles"
  run "$cpus" 16 "$ticks" $((2 * cpus)) 2016
done
