#!/usr/bin/env bash
# The ladder at scale: a ladder of vormak and the partners plays some real
# battles, whose result lines then fill a store of 200 entries and a
# million battles (bench/ladder_scale.cc), which is asked what the table,
# an entry's page and the schedule ask of it. Needs some 350 MB of disk in
# the temporary folder. Figures are printed, never asserted.
#
#   bash bench/ladder_scale.sh           (ENTRIES=200 BATTLES=1000000 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target ladder_scale sparring vormak >/dev/null

sparring=$(pwd)/build-bench/sparring/sparring
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sparring" ladder new "$work/sample" >/dev/null
"$sparring" ladder add "$work/sample" "$(pwd)/build-bench/vormak" @still @patrol @hunter >/dev/null
"$sparring" ladder play "$work/sample" --battles 200 --keep none >/dev/null
mkdir "$work/big"
build-bench/bench/ladder_scale "$work/sample/ladder.db" "$work/big" "${ENTRIES:-200}" "${BATTLES:-1000000}"
