#!/usr/bin/env bash
# Builds and runs every test: the suite; the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer; the robot under valgrind
# on a long battle; and a bounded fuzz run over the whole message loop.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
# Tests at a time: the suite's leagues each play on every CPU, beside busy
# loops of their own, so more than a few at once crowd the machine past any
# real use; there an interpreter's start was seen to cost twenty times its
# CPU time, now and then past a robot's 5 s budget.
tests=$(( jobs < 4 ? jobs : 4 ))

echo "== tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$tests" | tee build/ctest.log

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMAK_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$tests" | tee build-sanitize/ctest.log

echo "== valgrind"
bash tools/valgrind.sh 20000

echo "== fuzzing"
bash tools/fuzz.sh "${FUZZ_SECONDS:-60}"

# Every step above stops the script when it fails, so reaching here means
# all passed: the two suites' tests, the valgrind run and the fuzz run.
count() { grep -o 'tests failed out of [0-9]*' "$1" | awk '{print $5}'; }
echo "checks: $(( $(count build/ctest.log) + $(count build-sanitize/ctest.log) + 2 )) passed, 0 failed"
