#!/bin/bash
# Workers for a ladder kept in PostgreSQL, as a Slurm job array: task ID is
# the worker PREFIX-ID, which `sparring ladder worker-add --db URL PREFIX-ID`
# made, with its token in TOKENS/PREFIX-ID.token (a folder only you can
# read). Each task plays battles as long as it runs; scancel ends it, and
# what it held goes to others when its leases run out.
#
#   LADDER_DB=postgresql://worker@db.example.com/ladder \
#   sbatch --array=1-N [--cpus-per-task=C] deploy/slurm/ladder-worker.sbatch PREFIX TOKENS
#
# Run from the checkout, which every node sees at the same path. The
# database's password, if it asks for one, comes from ~/.pgpass as libpq
# reads it, never from the command line. SPARRING names another sparring.
#SBATCH --job-name=sparring-ladder-worker
#SBATCH --requeue
#SBATCH --open-mode=append
set -euo pipefail
if [ $# -ne 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${LADDER_DB:-}" ]; then
  echo "usage: LADDER_DB=URL sbatch --array=1-N deploy/slurm/ladder-worker.sbatch PREFIX TOKENS" >&2
  exit 2
fi
name=$1-$SLURM_ARRAY_TASK_ID
# Its copies of the robots in the node's own scratch folder.
exec "${SPARRING:-./build/sparring/sparring}" ladder worker --db "$LADDER_DB" --name "$name" \
  --token-file "$2/$name.token" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --cache "${TMPDIR:-/tmp}/sparring-ladder-$name"
