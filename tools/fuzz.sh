#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for the given number of
# seconds (default 60) over the seed corpus and the message dictionary.
# New inputs go to a scratch corpus, never into the repository; a crash
# leaves its input in build-fuzz/.
#
#   bash tools/fuzz.sh [SECONDS] [extra libFuzzer flags]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash tools/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMAK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target loop_fuzzer
scratch=build-fuzz/corpus
mkdir -p "$scratch"
cd build-fuzz
./fuzz/loop_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
  -dict=../fuzz/messages.dict -print_final_stats=1 "$@" corpus ../fuzz/corpus
