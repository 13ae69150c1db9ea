#!/usr/bin/env bash
# What a ladder costs beyond the battles it plays: a ladder of vormak and
# the partners plays battle after battle, and a league of the same robots
# plays as many battles of the same length, at one job and at a job on
# every CPU; printed as battles a second and as the ladder's over the
# league's (goal at least 0.95). With a job on every CPU the ladder needs
# more than twice as many entries as CPUs, so that no entry plays two
# battles at once: there, each of the four robots joins it under as many
# labels as it takes. One-tick battles show what each battle costs beyond
# its ticks; full ones, what a user sees. Figures are printed, never
# asserted.
#
#   bash bench/ladder_overhead.sh        (BATTLES=600 by default: battles a run)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target sparring vormak >/dev/null

sparring=$(pwd)/build-bench/sparring/sparring
vormak=$(pwd)/build-bench/vormak
battles=${BATTLES:-600}
cpus=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b - a) / 1e9}'; }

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

# One run: jobs, copies of each robot, ticks. Prints the line of figures.
run() {
  local jobs=$1 copies=$2 ticks=$3 entries start end ladder league seeds per
  mapfile -t words < <(robots "$copies")
  entries=$((4 * copies))
  rm -rf ladder league
  "$sparring" ladder new ladder --at-once "$jobs" >/dev/null
  "$sparring" ladder add ladder "${words[@]}" >/dev/null
  start=$(date +%s%N)
  "$sparring" ladder play ladder --battles "$battles" --jobs "$jobs" --ticks "$ticks" --keep none >/dev/null
  end=$(date +%s%N)
  ladder=$(seconds "$start" "$end")
  # A league of every pair, as many seeds as make as many battles.
  per=$((entries * (entries - 1) / 2))
  seeds=$(((battles + per - 1) / per))
  start=$(date +%s%N)
  "$sparring" league --pairs --seeds "1-$seeds" --jobs "$jobs" --ticks "$ticks" --keep none \
    --out league "${words[@]}" >/dev/null 2>&1
  end=$(date +%s%N)
  # Its battles alone: less its table at the end (ratings bootstrapped over
  # its battles, a second or more with many robots), timed again by itself.
  local tableStart tableEnd
  tableStart=$(date +%s%N)
  "$sparring" league-table league >/dev/null 2>&1
  tableEnd=$(date +%s%N)
  league=$(awk -v a="$start" -v b="$end" -v c="$tableStart" -v d="$tableEnd" \
    'BEGIN {printf "%.3f", ((b - a) - (d - c)) / 1e9}')
  awk -v j="$jobs" -v e="$entries" -v t="$ticks" -v b="$battles" -v lb="$((seeds * per))" \
      -v l="$ladder" -v g="$league" 'BEGIN {
    printf "%4d jobs, %3d entries, %4d ticks: ladder %7.1f battles/s, league %7.1f battles/s: %.2f\n",
           j, e, t, b / l, lb / g, (b / l) / (lb / g) }'
}

echo "a ladder against a league of the same robots, $battles battles a run ($cpus CPUs)"
for ticks in 1 1000; do
  run 1 1 "$ticks"
  run "$cpus" $(((2 * cpus + 1 + 3) / 4)) "$ticks"
done
