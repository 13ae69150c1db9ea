#!/usr/bin/env bash
# The Slurm scripts on a real Slurm: a one-node cluster started on this
# machine (tools/local_slurm.sh), a league played by deploy/slurm/submit.sh
# as a job array of 4 tasks and the table job after it. The merged table
# must be the table of the same league played on one machine, and stay so
# when a task is run again (requeued, as after a node's failure).
#
#   deploy/slurm/league_test.sh SPARRING VORMAK TEST_ROBOTS
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: deploy/slurm/league_test.sh SPARRING VORMAK TEST_ROBOTS" >&2; exit 2; }
sparring=$(realpath "$1")
vormak=$(realpath "$2")
robots=$(realpath "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/sparring-slurm.XXXXXX)
cluster=$work/cluster
trap 'bash "$root/tools/local_slurm.sh" stop "$cluster"; rm -rf "$work"' EXIT
trap 'exit 143' TERM INT HUP
# Should this script be killed outright (a test timeout), the cluster's
# daemons, which are no children of ours, and its files still go.
setsid -f bash -c 'while kill -0 "$0" 2>/dev/null; do sleep 1; done; bash "$1" stop "$2"; rm -rf "$3"' \
  "$$" "$root/tools/local_slurm.sh" "$cluster" "$work" >/dev/null 2>&1

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/shared/logs/* "$cluster"/slurmctld.log "$cluster"/slurmd.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# The table without its think times, which vary from run to run.
table() { awk '/^think time, /{skip=1} skip && /^$/{skip=0; next} !skip' "$1"; }
# What went wrong for any robot in the leagues under the folders given.
problems() { find "$@" -name results.jsonl -exec grep -ho '"problem": "[^"]*"' {} + || true; }

# Waits for every job given to end; fails unless each COMPLETED.
wait_for() {
  local job state
  for job in "$@"; do
    for _ in $(seq 1200); do
      state=$(scontrol show job --oneliner "$job" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | sort -u)
      case $state in
        JobState=COMPLETED) break ;;
        *FAILED* | *CANCELLED* | *TIMEOUT* | *NODE_FAIL* | *OUT_OF_MEMORY* | *DEADLINE*)
          fail "job $job ended as $(echo $state)" ;;
      esac
      sleep 0.25
    done
    [ "$state" = JobState=COMPLETED ] || fail "job $job did not end in 300 s: $(echo $state)"
  done
}

bash "$root/tools/local_slurm.sh" start "$cluster"
export SLURM_CONF=$cluster/slurm.conf SPARRING=$sparring

league=(--seeds 1-24 --ticks 300 --keep none "$vormak" "$robots/plain.py")
"$sparring" league --out "$work/one" "${league[@]}" >/dev/null || fail "the league on one machine"

# From the checkout, as a user submits it.
cd "$root"
read -r array table_job < <(bash deploy/slurm/submit.sh 4 "$work/shared" "${league[@]}")
[ -n "$table_job" ] || fail "submit.sh printed no job ids"
wait_for "$array" "$table_job"
for task in 1 2 3 4; do
  grep -q "^share $task of 4 (SLURM_ARRAY_TASK_ID=$task of 1-4): 6 battles$" "$work/shared/logs/task-$task.out" ||
    fail "task $task did not play share $task of 4"
done
[ "$(table "$work/shared/league.txt")" = "$(table "$work/one/league.txt")" ] ||
  fail "the merged table differs from one machine's: $(diff <(table "$work/shared/league.txt") <(table "$work/one/league.txt")) $(problems "$work/shared" "$work/one")"
grep -q '^league: 24 battles$' "$work/shared/league.txt" || fail "not 24 battles: $(head -1 "$work/shared/league.txt")"

# Task 2 again, as Slurm requeues it: its folder keeps its 6 battles once.
before=$(wc -l <"$work/shared/task-2/results.jsonl")
scontrol requeue "${array}_2" || fail "requeue of task 2"
# A requeued job may start again only two minutes later; this one at once.
scontrol update jobid="${array}_2" StartTime=now || fail "task 2's start time"
wait_for "${array}_2"
again=$(sbatch --parsable --output="$work/shared/logs/table-again.out" deploy/slurm/league-table.sbatch "$work/shared")
wait_for "${again%%;*}"
[ "$(wc -l <"$work/shared/task-2/results.jsonl")" -eq "$before" ] || fail "task 2 run again played its battles twice"
[ "$(table "$work/shared/league.txt")" = "$(table "$work/one/league.txt")" ] ||
  fail "after task 2 ran again the merged table differs"
[ "$(grep -c '^share 2 of 4 ' "$work/shared/logs/task-2.out")" -eq 2 ] || fail "task 2 did not run twice"
echo "PASS: an array of 4 tasks on Slurm gives the one-machine table, also with a task run twice"
