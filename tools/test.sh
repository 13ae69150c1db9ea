#!/usr/bin/env bash
# Builds and runs every test: the suite; the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer; the robot under valgrind
# on a long battle; and a bounded fuzz run over the whole message loop.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)

echo "== tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMAK_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== valgrind"
bash tools/valgrind.sh 20000

echo "== fuzzing"
bash tools/fuzz.sh "${FUZZ_SECONDS:-60}"
