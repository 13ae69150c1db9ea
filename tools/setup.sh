#!/usr/bin/env bash
# Installs the machine packages the build, tests and tools need, if missing:
# the compilers and libraries (CLI11 and nlohmann-json for the arena); Python,
# Node.js, Go, a JDK and setpriv for the arena's tests, which play our own
# small robots in those languages, also as an ordinary user; SQLite's
# and zlib's libraries for a ladder's store and Boost's headers for its
# page (Beast); PostgreSQL's client library for a ladder played by many
# machines, and its server, which the tests start as an ordinary user;
# Chromium for the replay page's and the ladder page's browser tests; and for the tests of leagues beyond one
# machine, Slurm with munge, GNU parallel with ssh, its server and rsync,
# and Python's YAML reader; and bubblewrap, the sandbox the robots' own box
# is measured against (bench/box_costs.sh).
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for package in cmake g++ make libgtest-dev libbenchmark-dev clang libclang-rt-14-dev valgrind strace \
  python3 nodejs golang-go default-jdk-headless util-linux chromium slurm-wlm munge parallel openssh-client openssh-server \
  rsync python3-yaml libcli11-dev nlohmann-json3-dev libsqlite3-dev sqlite3 zlib1g-dev libboost-dev libpq-dev postgresql bubblewrap; do
  have "$package" || need+=("$package")
done
command -v npm >/dev/null || need+=(npm)  # some Node.js packages bring their own
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
# The browser tests drive that Chromium with playwright-core from the npm
# registry, which downloads no browser of its own.
sparring=$(cd "$(dirname "$0")/../sparring" && pwd)
if [ ! -d "$sparring/node_modules/playwright-core" ]; then
  (cd "$sparring" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null)
fi
