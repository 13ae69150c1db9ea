#!/usr/bin/env bash
# The ladder's schedule against a round robin of seeds: how many battles
# each needs to bring every interval of 8 entries under +-50 Elo, with the
# ladder's battles one at a time and four at once. The entries' strengths
# are the ratings a ladder of 1,500 real battles gave vormak, the
# partners, robot.js, go_robot, robot.sh and plain.py (docs/ladder.md);
# LADDER=DIR takes them from the table of another ladder instead.
# Figures are printed, never asserted.
#
#   bash bench/ladder_schedule.sh        (TRIALS=21 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target ladder_schedule sparring >/dev/null

elo="358.1 80.1 37.2 37.2 31.6 7.9 -59.4 -392.2"
if [ -n "${LADDER:-}" ]; then
  elo=$(build-bench/sparring/sparring ladder table "$LADDER" --json |
    python3 -c 'import json, sys; print(" ".join(str(e["elo"]) for e in json.load(sys.stdin)["entries"] if e["elo"] is not None))')
fi
for at_once in 1 4; do
  # shellcheck disable=SC2086
  build-bench/bench/ladder_schedule --trials "${TRIALS:-21}" --at-once "$at_once" $elo
done
