#!/bin/bash
# One task of a league played as a Slurm job array: it plays its share of
# the league's battles (--shard auto, from the array's own variables) into
# DIR/task-ID. With --resume, a task that is run again (requeued after a
# node failed, or by hand) plays only what its first run did not finish.
#
#   sbatch --array=1-N [--cpus-per-task=C] deploy/slurm/league.sbatch \
#       DIR LEAGUE-OPTIONS... ROBOT...
#
# Run from the checkout, which every node sees at the same path, with DIR
# on a file system they share. SPARRING names another sparring binary.
# deploy/slurm/submit.sh submits this and the table after it.
#SBATCH --job-name=sparring-league
#SBATCH --requeue
#SBATCH --open-mode=append
set -euo pipefail
if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-N deploy/slurm/league.sbatch DIR LEAGUE-OPTIONS... ROBOT..." >&2
  exit 2
fi
dir=$1
shift
# As many battles at a time as the task has CPUs; a --jobs among the
# league's options comes later and wins.
exec "${SPARRING:-./build/sparring/sparring}" league --shard auto --resume \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --out "$dir/task-$SLURM_ARRAY_TASK_ID" "$@"
