#!/usr/bin/env bash
# What a message costs. Builds the robot and the benchmark programs, then
# prints, side by side in one run:
#  1. in process: the message loop over a battle in memory (Google Benchmark);
#  2. the whole process on a large battle against the floor (a C program that
#     reads the input in large blocks and writes the same lines with one
#     write(2) each), to /dev/null and through a pipe to a reader; the read
#     and write system calls; peak memory on the battle and one ten times
#     larger; instructions per word read (callgrind);
#  3. start-up: exec to the two option lines, against a minimal C program;
#  4. the round trip of one message, against a C program that echoes lines;
#  5. the sparring arena: the cost of a tick with one vormak, against that
#     round trip, and with a silent robot against the floor of its proof
#     (a C host that makes the proof's system calls and nothing more),
#     and the peak memory of a long battle with its records written;
#  6. a league: battles a second with one job and with two, boxed and
#     unboxed, beside the league of 87f80c0 built from this history;
# Figures are printed, never asserted.
#
#   bash bench/run.sh            (TICKS=200000 RUNS=11 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORMAK_BENCHMARKS=ON -DVORMAK_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null

ticks=${TICKS:-200000}
runs=${RUNS:-11}
robot=build-bench/vormak
tools=build-bench/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build-bench/battle_stream "$ticks" 1 > "$work/battle"
build-bench/battle_stream $((ticks * 10)) 2 > "$work/battle10"
"$robot" < "$work/battle" > "$work/recorded"
words=$(wc -w < "$work/battle")
in_lines=$(wc -l < "$work/battle")
in_bytes=$(wc -c < "$work/battle")
out_lines=$(wc -l < "$work/recorded")

figure() { grep "^$1 " | awk '{print $2}'; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

echo "battle: $ticks ticks, $in_lines lines, $words words, $in_bytes bytes in; $out_lines command lines out"
echo

echo "== 1. in process"
"$tools/loop_benchmark" --benchmark_min_time=0.5

echo
echo "== 2. whole process, $runs paired runs (median of the robot/floor ratios)"
null_ratios=() pipe_ratios=()
for _ in $(seq "$runs"); do
  r=$("$tools/process_bench" run "$robot" < "$work/battle" 2>&1 >/dev/null | figure elapsed_us)
  f=$("$tools/process_bench" run "$tools/floor" "$work/recorded" < "$work/battle" 2>&1 >/dev/null | figure elapsed_us)
  null_ratios+=("$(ratio "$r" "$f")")
  rp=$( { "$tools/process_bench" run "$robot" < "$work/battle" | cat > /dev/null; } 2>&1 | figure elapsed_us)
  fp=$( { "$tools/process_bench" run "$tools/floor" "$work/recorded" < "$work/battle" | cat > /dev/null; } 2>&1 | figure elapsed_us)
  pipe_ratios+=("$(ratio "$rp" "$fp")")
done
echo "to /dev/null:       robot ${r} us, floor ${f} us (last pair); robot/floor median $(printf '%s\n' "${null_ratios[@]}" | median)  (goal <= 1.5)"
echo "through a pipe:     robot ${rp} us, floor ${fp} us (last pair); robot/floor median $(printf '%s\n' "${pipe_ratios[@]}" | median)  (goal <= 1.05)"

strace -f -c -e trace=read,write -o "$work/strace" "$robot" < "$work/battle" > /dev/null
reads=$(awk '$NF == "read" {print $4}' "$work/strace")
writes=$(awk '$NF == "write" {print $4}' "$work/strace")
echo "system calls:       $writes write(2) for $out_lines lines (goal: exactly one each); $reads read(2) for $in_bytes bytes, $(ratio "$reads" "$((in_bytes / 4096))") per 4 KiB (goal <= 1)"

peak=$("$tools/process_bench" run "$robot" < "$work/battle" 2>&1 >/dev/null | figure peak_kib)
peak10=$("$tools/process_bench" run "$robot" < "$work/battle10" 2>&1 >/dev/null | figure peak_kib)
floor_peak=$("$tools/process_bench" run "$tools/floor" "$work/recorded" < "$work/battle" 2>&1 >/dev/null | figure peak_kib)
echo "peak memory:        ${peak} KiB on the battle, ${peak10} KiB on one ten times larger (goal <= 1536); floor ${floor_peak} KiB"

valgrind --tool=callgrind --callgrind-out-file=/dev/null "$robot" < "$work/battle" > /dev/null 2> "$work/callgrind"
instructions=$(grep -o 'Collected : [0-9]*' "$work/callgrind" | awk '{print $3}')
echo "instructions:       $instructions in all, $(ratio "$instructions" "$words") per word read (goal <= 300)"

echo
echo "== 3. start-up, median of 500"
"$tools/process_bench" startup "$robot" 500 > "$work/startup_robot"
"$tools/process_bench" startup "$tools/minimal_robot" 500 > "$work/startup_c"
sr=$(figure startup_median_us < "$work/startup_robot")
sc=$(figure startup_median_us < "$work/startup_c")
echo "exec to option lines: robot ${sr} us, minimal C ${sc} us, ratio $(ratio "$sr" "$sc") (goal <= 1.10)"
echo "peak memory:          robot $(figure startup_peak_kib < "$work/startup_robot") KiB, minimal C $(figure startup_peak_kib < "$work/startup_c") KiB (goal <= 1536)"

echo
echo "== 4. round trip of one message line, 20000 times"
"$tools/process_bench" roundtrip "$robot" 20000 GameStarts 1 > "$work/rt_robot"
"$tools/process_bench" roundtrip "$tools/line_echo" 20000 GameStarts 1 > "$work/rt_echo"
rr=$(figure roundtrip_median_us < "$work/rt_robot")
re=$(figure roundtrip_median_us < "$work/rt_echo")
echo "median:  robot ${rr} us, C echo ${re} us, ratio $(ratio "$rr" "$re") (goal <= 1.2)"
echo "p99:     robot $(figure roundtrip_p99_us < "$work/rt_robot") us, C echo $(figure roundtrip_p99_us < "$work/rt_echo") us"

echo
echo "== 5. the sparring arena: the cost of a tick"
sparring=build-bench/sparring/sparring
ticks_of() { grep -o '"ticks": [0-9]*' "$1/result.json" | head -1 | awk '{print $2}'; }
elapsed_us() { local start end; start=$(date +%s%N); "$@" > /dev/null; end=$(date +%s%N); echo $(( (end - start) / 1000 )); }
t1s=() tns=()
for _ in 1 2 3 4 5; do
  t1s+=("$(elapsed_us "$sparring" --no-target --games 1 --ticks 20000 --out "$work/arena1" "$robot")")
  tns+=("$(elapsed_us "$sparring" --no-target --games 101 --ticks 20000 --out "$work/arena101" "$robot")")
done
t1=$(printf '%s\n' "${t1s[@]}" | median)
tn=$(printf '%s\n' "${tns[@]}" | median)
n1=$(ticks_of "$work/arena1")
nn=$(ticks_of "$work/arena101")
tick=$(awk -v a="$t1" -v b="$tn" -v x="$n1" -v y="$nn" 'BEGIN {printf "%.2f", (b - a) / (y - x)}')
# A battle of one robot runs on one CPU, so its tick is set against the
# echo on one CPU too.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
taskset -c "$cpu" "$tools/process_bench" roundtrip "$tools/line_echo" 20000 GameStarts 1 > "$work/rt_one"
r1=$(figure roundtrip_median_us < "$work/rt_one")
echo "a tick:  $tick us (median of 5: $((nn - n1)) ticks between a battle of 1 game and one of 101)"
echo "         C echo on one CPU ${r1} us, ratio $(ratio "$tick" "$r1"); C echo placed by the system ${re} us"
# The same for a robot that reads and says nothing after its name, so that
# the tick is the arena's alone: sparring (and the robot with it) on that
# CPU, the difference between battles of 2,000 and 22,000 ticks.
s1s=() s2s=()
# Eleven pairs: from one process to the next the tick moves by more than a
# tenth on a virtual machine, where the floor's, in one process, holds.
for _ in $(seq 11); do
  s1s+=("$(elapsed_us taskset -c "$cpu" "$sparring" --no-target --ticks 2000 --out "$work/silent1" "$tools/silent_robot")")
  s2s+=("$(elapsed_us taskset -c "$cpu" "$sparring" --no-target --ticks 22000 --out "$work/silent2" "$tools/silent_robot")")
done
s1=$(printf '%s\n' "${s1s[@]}" | median)
s2=$(printf '%s\n' "${s2s[@]}" | median)
quiet=$(awk -v a="$s1" -v b="$s2" 'BEGIN {printf "%.2f", (b - a) / 20000}')
echo "a tick with a silent robot, boxed, on that CPU: $quiet us (median of 11: 20000 ticks between a battle of 2000 and one of 22000),"
echo "         ratio $(ratio "$quiet" "$r1") to the C echo on one CPU (goal <= 2)"
# The floor of that proof: a few lines of C that make its system calls
# and nothing else, on the same CPU, against the same silent robot.
taskset -c "$cpu" "$tools/proof_floor" "$tools/silent_robot" > "$work/proof_floor"
pc=$(figure proof_floor_call_us < "$work/proof_floor")
pk=$(figure proof_floor_clock_us < "$work/proof_floor")
pa=$(figure proof_floor_alone_us < "$work/proof_floor")
echo "         the floor of the same proof, a C host on that CPU (median of 5): ${pc} us with its call alone ($(ratio "$pc" "$r1") times the echo),"
echo "         ${pk} us with its CPU clock read twice ($(ratio "$pk" "$r1")), ${pa} us with that it is alone too ($(ratio "$pa" "$r1")); the tick is $(ratio "$quiet" "$pa") times the last"
# What the arena itself does in a tick, for a boxed robot that writes
# nothing after its name: its system calls (strace) and its instructions
# in user space (callgrind, unboxed: valgrind cannot follow into a box),
# each the difference between a battle of 1,000 ticks and one of 6,000.
silent=$tools/silent_robot
calls_of() {  # the process that plays the battle makes the most
  rm -rf "$work/st$1" && mkdir "$work/st$1"
  strace -ff -o "$work/st$1/calls" "$sparring" --no-target --ticks "$1" --out "$work/calls$1" \
    "$silent" > /dev/null
  wc -l "$work/st$1"/calls.* | grep -v ' total$' | sort -n | tail -1 | awk '{print $1}'
}
instructions_of() {
  rm -f "$work"/cg.*
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.%p" "$sparring" --no-box --no-target \
    --ticks "$1" --out "$work/instr$1" "$silent" > /dev/null 2> "$work/callgrind$1"
  grep -o 'Collected : [0-9]*' "$work/callgrind$1" | awk '{print $3}' | sort -n | tail -1
}
c1=$(calls_of 1000) c6=$(calls_of 6000)
i1=$(instructions_of 1000) i6=$(instructions_of 6000)
echo "a tick's own work, a silent robot: $(awk -v a="$c1" -v b="$c6" 'BEGIN {printf "%.2f", (b - a) / 5000}') system calls of sparring's, boxed (goal <= 8; floor 3: write, the look, read),"
echo "         $(awk -v a="$i1" -v b="$i6" 'BEGIN {printf "%.0f", (b - a) / 5000}') instructions in user space, unboxed, transcript and replay written (goal <= 10000)"
t2=$(elapsed_us "$sparring" --no-target --games 21 --ticks 20000 --out "$work/arena2" "$robot" "$robot")
n2=$(ticks_of "$work/arena2")
echo "two vormaks, each wherever the system puts it: $(awk -v a="$t2" -v n="$n2" 'BEGIN {printf "%.2f", a / n}') us a tick over $n2 ticks"
# What a long battle holds: its record, and the transcript and replay as
# they are written (the largest of sparring's processes, its robot's
# smaller).
peak_mb=$(python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print("%.1f" % (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))
' "$sparring" --no-target --ticks 100000 --out "$work/long" "$silent")
echo "a battle of 100,000 ticks, a silent robot, transcript ($(du -m "$work/long/transcript.txt" | cut -f1) MB) and replay ($(du -m "$work/long/replay.html" | cut -f1) MB) written: peak memory ${peak_mb} MB"

echo
echo "== 6. a league: battles a second with one job and with two"
# Beside the league of 87f80c0 (each battle a process of its own, forked,
# and no box yet), built from this checkout's history where it has it.
base=""
if git rev-parse -q --verify 87f80c0^{commit} > /dev/null 2>&1; then
  git worktree add -q --detach "$work/base-src" 87f80c0 2> /dev/null
  if cmake -S "$work/base-src" -B "$work/base-build" -DCMAKE_BUILD_TYPE=Release > /dev/null 2>&1 &&
     cmake --build "$work/base-build" -j "$(nproc)" --target sparring > /dev/null 2>&1; then
    base="$work/base-build/sparring/sparring"
  fi
  git worktree remove --force "$work/base-src" 2> /dev/null || true
fi
league_rate() {  # SPARRING JOBS [WORDS...]: battles a second
  local program=$1 jobs=$2 start end out="$work/league-$RANDOM"
  shift 2
  start=$(date +%s%N)
  "$program" league --seeds 1-300 --jobs "$jobs" --keep none "$@" --out "$out" "$robot" > /dev/null
  end=$(date +%s%N)
  cp "$out/results.jsonl" "$work/last-results.jsonl"
  rm -rf "$out"
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.1f", 300 / ((e - s) / 1e9)}'
}
b1s="" r1s="" r2s="" u1s=""
for _ in 1 2 3; do  # taken in turn, so that the machine's moods fall on all
  [ -n "$base" ] && b1s+="$(league_rate "$base" 1)"$'\n'
  r1s+="$(league_rate "$sparring" 1)"$'\n'
  cp "$work/last-results.jsonl" "$work/results1.jsonl"
  r2s+="$(league_rate "$sparring" 2)"$'\n'
  cp "$work/last-results.jsonl" "$work/results2.jsonl"
  u1s+="$(league_rate "$sparring" 1 --no-box)"$'\n'
done
r1=$(printf '%s' "$r1s" | median) r2=$(printf '%s' "$r2s" | median) u1=$(printf '%s' "$u1s" | median)
echo "300 battles of vormak against the target, median of 3: boxed, $r1 a second with --jobs 1, $r2 with --jobs 2, ratio $(ratio "$r2" "$r1") (goal >= 1.8)"
echo "         unboxed, $u1 a second with --jobs 1"
if [ -n "$base" ]; then
  b1=$(printf '%s' "$b1s" | median)
  echo "87f80c0's league, unboxed (it had no box): $b1 a second with --jobs 1; boxed now $(ratio "$r1" "$b1") times it, unboxed $(ratio "$u1" "$b1") times (goal >= 2.5)"
else
  echo "87f80c0's league: not measured (this checkout does not hold that commit)"
fi
# What a battle costs but its ticks: leagues of one-tick battles, each
# mostly its robot's start and end, in milliseconds a battle.
ms_of() { awk -v r="$1" 'BEGIN {printf "%.2f", 1000 / r}'; }
o1s="" ou1s="" ob1s=""
for _ in 1 2 3; do
  [ -n "$base" ] && ob1s+="$(league_rate "$base" 1 --ticks 1)"$'\n'
  o1s+="$(league_rate "$sparring" 1 --ticks 1)"$'\n'
  ou1s+="$(league_rate "$sparring" 1 --ticks 1 --no-box)"$'\n'
done
line="a battle of one tick (its start and end), median of 3: boxed $(ms_of "$(printf '%s' "$o1s" | median)") ms, unboxed $(ms_of "$(printf '%s' "$ou1s" | median)") ms"
[ -n "$base" ] && line+=", 87f80c0's $(ms_of "$(printf '%s' "$ob1s" | median)") ms"
echo "$line"
thinkless() { sed -E 's/"think_us": \{[^}]*\}//g' "$1"; }
if [ "$(thinkless "$work/results1.jsonl")" = "$(thinkless "$work/results2.jsonl")" ]; then
  echo "results.jsonl: the same for both, think times aside"
else
  echo "results.jsonl: NOT the same for one job and two"
fi

echo
echo "== 7. the replay page in headless Chromium"
node sparring/records/replay_test.js "$sparring" "$robot" sparring/test_robots | grep '^large battle'
