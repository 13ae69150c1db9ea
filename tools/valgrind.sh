#!/usr/bin/env bash
# Runs the built robot under valgrind memcheck on a long generated battle and
# fails on any memory error or leak. (The C++ runtime's own emergency
# exception pool stays reachable at exit by design; it is no leak.)
#
#   bash tools/valgrind.sh BUILD_DIR [TICKS]
set -euo pipefail
build=${1:-build}
ticks=${2:-20000}
battle=$(mktemp)
trap 'rm -f "$battle"' EXIT
"$build/battle_stream" "$ticks" 7 > "$battle"
valgrind -q --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  "$build/vormak" < "$battle" > /dev/null
echo "valgrind: no errors, no leaks over $(wc -l < "$battle") lines"
