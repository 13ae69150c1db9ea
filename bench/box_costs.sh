#!/usr/bin/env bash
# What a robot's box costs. Builds sparring and vormak, then plays vormak
# three ways, side by side in one run:
#  - boxed, sparring's own box (the default);
#  - unboxed (--no-box);
#  - unboxed by sparring but in bubblewrap, Debian's sandbox, with the
#    same view: the system and its folder read-only, a private /tmp, its
#    own /proc and /dev, every namespace new, no capabilities;
# and prints for each: a robot's start (a battle of one tick, which is
# mostly the start of its one robot and its end), the tick (the difference
# between a battle of 101 games and one of 1, over their ticks) and a
# league's battles a second with one job and with two. Figures are
# printed, never asserted.
#
#   bash bench/box_costs.sh            (RUNS=21 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target sparring vormak >/dev/null

runs=${RUNS:-21}
sparring=build-bench/sparring/sparring
robot=$(pwd)/build-bench/vormak
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
elapsed_us() { local start end; start=$(date +%s%N); "$@" > /dev/null 2>&1; end=$(date +%s%N); echo $(( (end - start) / 1000 )); }
ticks_of() { grep -o '"ticks": [0-9]*' "$1/result.json" | head -1 | awk '{print $2}'; }

# The words that give each way its robot.
bwrap_args="--unshare-all --die-with-parent --new-session --cap-drop ALL"
for folder in /usr /etc /bin /sbin /lib /lib64 /opt; do
  [ -e "$folder" ] && bwrap_args+=" --ro-bind $folder $folder"
done
bwrap_args+=" --ro-bind $(dirname "$robot") $(dirname "$robot") --proc /proc --dev /dev"
bwrap_args+=" --tmpfs /tmp --clearenv --setenv PATH /usr/bin:/bin --setenv HOME /tmp"
bwrap_args+=" --chdir $(dirname "$robot") $robot"
[ "$(id -u)" = 0 ] && bwrap_args="--unshare-user --uid 65534 --gid 65534 $bwrap_args"
way_words() {
  case "$1" in
    boxed) echo "$robot" ;;
    unboxed) echo "--no-box $robot" ;;
    bwrap) echo "--robot cmd=/usr/bin/bwrap box=no" ;;
  esac
}
play() {  # way, then sparring's words before the robot
  local way=$1; shift
  if [ "$way" = bwrap ]; then
    "$sparring" "$@" --robot cmd=/usr/bin/bwrap box=no "args=$bwrap_args"
  else
    # shellcheck disable=SC2046
    "$sparring" "$@" $(way_words "$way")
  fi
}

printf '%-9s %12s %12s %10s %12s %12s\n' way "start ms" "tick us" "ticks" "league j=1" "league j=2"
for way in unboxed boxed bwrap; do
  if [ "$way" = bwrap ] && ! [ -x /usr/bin/bwrap ]; then
    echo "bwrap     (not installed)"
    continue
  fi
  starts=() t1s=() tns=()
  for _ in $(seq "$runs"); do
    starts+=("$(elapsed_us play "$way" --no-target --ticks 1 --out "$work/start")")
  done
  for _ in 1 2 3 4 5; do
    t1s+=("$(elapsed_us play "$way" --no-target --games 1 --ticks 20000 --out "$work/one")")
    tns+=("$(elapsed_us play "$way" --no-target --games 101 --ticks 20000 --out "$work/many")")
  done
  start=$(printf '%s\n' "${starts[@]}" | median)
  t1=$(printf '%s\n' "${t1s[@]}" | median)
  tn=$(printf '%s\n' "${tns[@]}" | median)
  n1=$(ticks_of "$work/one")
  nn=$(ticks_of "$work/many")
  tick=$(awk -v a="$t1" -v b="$tn" -v x="$n1" -v y="$nn" 'BEGIN {printf "%.2f", (b - a) / (y - x)}')
  rates=()
  for jobs in 1 2; do
    rm -rf "$work/league"
    us=$(elapsed_us play "$way" league --seeds 1-300 --keep none --jobs "$jobs" --out "$work/league")
    rates+=("$(awk -v u="$us" 'BEGIN {printf "%.1f", 300 / (u / 1e6)}')")
  done
  printf '%-9s %12.2f %12s %10s %12s %12s\n' "$way" "$(awk -v s="$start" 'BEGIN {print s / 1000}')" \
    "$tick" "$((nn - n1))" "${rates[0]}/s" "${rates[1]}/s"
done
echo "(start: the median of $runs one-tick battles of one robot; tick: the median of 5 pairs)"
