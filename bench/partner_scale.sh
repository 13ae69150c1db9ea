#!/usr/bin/env bash
# The partners' scale: the first robot rated in a gauntlet against the
# graded partners and in a league of every pair with them, the partners
# held at their reference ratings in both. Prints both ratings with their
# intervals, which should agree within them. Figures are printed, never
# asserted.
#
#   bash bench/partner_scale.sh            (SEEDS=1-100 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target sparring vormak >/dev/null
seeds=${SEEDS:-1-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for way in gauntlet pairs; do
  build-bench/sparring/sparring league "--$way" --seeds "$seeds" --keep none --out "$work/$way" \
    examples/first_robot.py @still @patrol @hunter > /dev/null
  printf '%-9s ' "$way:"
  grep '"number": 1,' "$work/$way/ratings.json" | sed 's/.*"elo": \([^,]*\), "low": \([^,]*\), "high": \([^,]*\),.*/FIRST \1 [\2, \3]/'
done
