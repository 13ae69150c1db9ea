#!/usr/bin/env bash
# Plays a league on a Slurm cluster: a job array of TASKS tasks, each a
# share of the battles, and after it (if every task succeeded) one job
# that merges their results into DIR/league.txt. The tasks' logs go to
# DIR/logs. sbatch's own settings (SBATCH_PARTITION, SBATCH_TIMELIMIT,
# SBATCH_ACCOUNT, ...) apply to both; CPUS sets the CPUs of each task.
#
#   deploy/slurm/submit.sh TASKS DIR LEAGUE-OPTIONS... ROBOT...
#
# Prints the two job ids: "ARRAY_ID TABLE_ID".
set -euo pipefail
if [ $# -lt 3 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: deploy/slurm/submit.sh TASKS DIR LEAGUE-OPTIONS... ROBOT..." >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tasks=$1
dir=$2
shift 2
mkdir -p "$dir/logs"
array=$(sbatch --parsable --array="1-$tasks" --cpus-per-task="${CPUS:-1}" \
  --output="$dir/logs/task-%a.out" "$here/league.sbatch" "$dir" "$@")
array=${array%%;*}
table=$(sbatch --parsable --dependency="afterok:$array" --kill-on-invalid-dep=yes \
  --output="$dir/logs/table.out" "$here/league-table.sbatch" "$dir")
echo "$array ${table%%;*}"
