#!/usr/bin/env bash
# Plays a league over several machines with GNU parallel: SHARES shares of
# its battles (--shard K/SHARES), each run on one of the logins in
# LOGINFILE (parallel's --sshloginfile: one "host" or "user@host" a line,
# ":" for this machine), then merged into DIR/league.txt. Every machine
# needs the checkout, built, at the same path as here; each share is
# played into DIR/share-K there and brought back (--return). A share that
# fails is run again (--retries), with --resume, so that it plays only
# what its first run did not finish.
#
#   deploy/parallel/league.sh LOGINFILE SHARES DIR LEAGUE-OPTIONS... ROBOT...
#
# DIR is relative to the checkout. SPARRING names another sparring binary.
set -euo pipefail
if [ $# -lt 4 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: deploy/parallel/league.sh LOGINFILE SHARES DIR LEAGUE-OPTIONS... ROBOT..." >&2
  exit 2
fi
logins=$1
shares=$2
dir=$3
shift 3
sparring=${SPARRING:-./build/sparring/sparring}
mkdir -p "$dir"
# One share a machine at a time: sparring uses every CPU it is given.
seq 1 "$shares" | parallel --will-cite --quote --sshloginfile "$logins" --jobs 1 --retries 2 \
  --workdir "$PWD" --return "$dir/share-{}" --tagstring 'share {}' \
  "$sparring" league --shard "{}/$shares" --resume --out "$dir/share-{}" "$@"
"$sparring" league-table --out "$dir" "$dir"/share-*
