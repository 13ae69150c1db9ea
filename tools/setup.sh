#!/usr/bin/env bash
# Installs the machine packages the build, tests and tools need, if missing:
# the compilers and libraries, and Python, Node.js and setpriv for the arena's
# tests, which play our own small robots in those languages, also as an
# ordinary user.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for package in cmake g++ make libgtest-dev libbenchmark-dev clang libclang-rt-14-dev valgrind strace \
  python3 nodejs util-linux; do
  have "$package" || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
