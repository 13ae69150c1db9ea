#!/usr/bin/env bash
# Builds the robot and the sparring server, and plays one battle of the robot
# in the sparring arena. The summary is printed; the summary, the transcript
# and a picture of the battle are left in sparring-out/.
#
#   bash tools/run.sh [sparring options, e.g. --seed 7 --ticks 1000]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vormak sparring >/dev/null
./build/sparring/sparring --out sparring-out "$@" ./build/vormak
