#!/usr/bin/env bash
# Builds the robot and plays it on the bundled sample battle, showing the
# commands it sends back.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vormak
./build/vormak < examples/sample_battle.txt
