#!/usr/bin/env bash
# Builds the robot and the sparring arena, and plays one battle of the robot
# there: against the target, or against the robot programs given. The
# summary is printed; the summary, the transcript, a picture of the battle
# and result.json are left in sparring-out/.
#
#   bash tools/run.sh [sparring options, e.g. --seed 7 --ticks 1000] [ROBOT...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vormak sparring >/dev/null
./build/sparring/sparring --out sparring-out "$@" ./build/vormak
