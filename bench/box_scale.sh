#!/usr/bin/env bash
# The box at the scale of the machine's cores. Builds sparring and vormak,
# then plays a league of vormak against itself (`league --keep none`)
# boxed and unboxed, in turn, with 1, 2, 4 ... jobs up to one on every
# CPU, and prints, in one run:
#  - battles a second, boxed and unboxed (the median of ROUNDS rounds);
#  - boxed with N jobs against N times boxed with one (goal >= 0.8);
#  - boxed against unboxed (goal >= 0.9 with one job, >= 0.85 with a job
#    on every CPU);
#  - what the box costs a battle with one job, in parts: its robots'
#    start and end (leagues of one-tick battles) and their ticks (the rest).
# Figures are printed, never asserted.
#
#   bash bench/box_scale.sh            (ROUNDS=3 BATTLES=300 by default: battles a job)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target sparring vormak >/dev/null

rounds=${ROUNDS:-3}
per_job=${BATTLES:-300}
sparring=build-bench/sparring/sparring
robot=$(pwd)/build-bench/vormak
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpus=$(nproc)

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Battles a second of one league: its jobs, its battles, then sparring's
# words before the robots.
rate() {
  local jobs=$1 battles=$2 start end
  shift 2
  rm -rf "$work/league"
  start=$(date +%s%N)
  "$sparring" league --seeds "1-$battles" --jobs "$jobs" --keep none --out "$work/league" "$@" \
    "$robot" "$robot" > /dev/null 2>&1
  end=$(date +%s%N)
  awk -v n="$battles" -v ns=$((end - start)) 'BEGIN {printf "%.1f", n / (ns / 1e9)}'
}

# Medians of `rounds` rounds, boxed and unboxed taken in turn.
medians() {
  local jobs=$1 battles=$2 boxed=() unboxed=()
  shift 2
  for _ in $(seq "$rounds"); do
    boxed+=("$(rate "$jobs" "$battles" "$@")")
    unboxed+=("$(rate "$jobs" "$battles" --no-box "$@")")
  done
  echo "$(printf '%s\n' "${boxed[@]}" | median) $(printf '%s\n' "${unboxed[@]}" | median)"
}

job_counts=(1)
for ((j = 2; j < cpus; j *= 2)); do job_counts+=("$j"); done
[ "$cpus" -gt 1 ] && job_counts+=("$cpus")

echo "a league of vormak against itself, $per_job battles a job, medians of $rounds rounds, $cpus CPUs"
printf '%5s %12s %16s %12s %16s\n' jobs "boxed/s" "÷ (N × 1 job)" "unboxed/s" "boxed ÷ unboxed"
one=""
for jobs in "${job_counts[@]}"; do
  read -r boxed unboxed < <(medians "$jobs" $((per_job * jobs)))
  [ -z "$one" ] && one=$boxed
  printf '%5s %12s %16s %12s %16s\n' "$jobs" "$boxed" \
    "$(awk -v b="$boxed" -v o="$one" -v n="$jobs" 'BEGIN {printf "%.2f", b / (o * n)}')" "$unboxed" \
    "$(awk -v b="$boxed" -v u="$unboxed" 'BEGIN {printf "%.2f", b / u}')"
done
echo "(goals: ÷ (N × 1 job) >= 0.8; boxed ÷ unboxed >= 0.9 at 1 job, >= 0.85 at $cpus)"

echo
read -r boxed unboxed < <(medians 1 "$per_job")
read -r boxed1 unboxed1 < <(medians 1 "$per_job" --ticks 1)
awk -v b="$boxed" -v u="$unboxed" -v b1="$boxed1" -v u1="$unboxed1" 'BEGIN {
  whole = 1000 / b - 1000 / u
  ends = 1000 / b1 - 1000 / u1
  printf "the box a battle, one job: %.2f ms (%.2f boxed, %.2f unboxed)\n", whole, 1000 / b, 1000 / u
  printf "  its robots started and ended: %.2f ms (one-tick battles: %.2f boxed, %.2f unboxed)\n", ends, 1000 / b1, 1000 / u1
  printf "  their ticks: %.2f ms\n", whole - ends
}'
