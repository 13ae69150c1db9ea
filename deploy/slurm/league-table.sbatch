#!/bin/bash
# The table of a league played by deploy/slurm/league.sbatch: merges the
# results of every DIR/task-* into DIR/league.txt and DIR/league.svg. A
# battle met in two folders counts once.
#
#   sbatch --dependency=afterok:ARRAY_JOB_ID deploy/slurm/league-table.sbatch DIR
#SBATCH --job-name=sparring-table
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: sbatch deploy/slurm/league-table.sbatch DIR" >&2
  exit 2
fi
exec "${SPARRING:-./build/sparring/sparring}" league-table --out "$1" "$1"/task-*
