#!/usr/bin/env bash
# Runs the robot under valgrind memcheck on a long generated battle and fails
# on any memory error or leak. Memcheck needs the C library's allocator to be
# dynamically linked to watch it, so this uses a build of its own with only
# the C++ runtime linked statically. (That runtime's emergency exception
# pool stays reachable at exit by design; it is no leak.)
#
#   bash tools/valgrind.sh [TICKS]
set -euo pipefail
cd "$(dirname "$0")/.."
ticks=${1:-20000}
cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORMAK_FULLY_STATIC=OFF \
  -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-valgrind -j "$(nproc)" --target vormak battle_stream >/dev/null
battle=$(mktemp)
trap 'rm -f "$battle"' EXIT
build-valgrind/battle_stream "$ticks" 7 > "$battle"
valgrind -q --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  build-valgrind/vormak < "$battle" > /dev/null
echo "valgrind: no errors, no leaks over $(wc -l < "$battle") lines"
