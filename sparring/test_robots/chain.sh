#!/usr/bin/env bash
# A test robot started the way a version manager's shim starts an
# interpreter: a chain of short-lived bash processes (scripts run in command
# substitutions, pipelines, a script that execs the next) before the last
# one execs the real robot, here the threaded Python one.
set -e
here="${0%/*}"
case "${1:-}" in
  name)  # a helper that runs helpers of its own, as a version lookup does
    version="$("$0" file | tr a-z A-Z | sed 's/[^A-Z0-9]/_/g')"
    read -r first _ <<<"$version"
    echo "${first:-SYSTEM}"
    ;;
  file)
    for candidate in "$here"/.version "$here"/../.version; do
      [ -f "$candidate" ] && { cat "$candidate"; exit 0; }
    done
    echo system-3
    ;;
  hooks)
    echo "$here/answer.py" | sed 's/answer.py$//' | head -n 1
    ;;
  exec)  # the second stage, exec'd into by the first
    version="$("$0" name)"
    program="$(echo "threaded.py" | tr -d ' ')"
    IFS=$'\n' hooks=(`"$0" hooks`)
    [ -n "$version" ] && [ "${#hooks[@]}" -gt 0 ]
    exec /usr/bin/env python3 "$here/$program"
    ;;
  *)
    export CHAIN_STARTED=1
    exec bash "$0" exec "$@"
    ;;
esac
