#!/usr/bin/env bash
# deploy/parallel/league.sh on this machine, reached two ways: as ":" (run
# here) and through a real ssh login to 127.0.0.1 (an sshd of the test's
# own, on a port of its own, with a key made for the run), which quotes
# every word through ssh's command line and brings each share back with
# --return. Either way the merged table must be the table of the same
# league played straight through, a robot whose path holds a space and a
# quote among its players.
#
#   deploy/parallel/league_test.sh SPARRING VORMAK TEST_ROBOTS
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: deploy/parallel/league_test.sh SPARRING VORMAK TEST_ROBOTS" >&2; exit 2; }
sparring=$(realpath "$1")
vormak=$(realpath "$2")
robots=$(realpath "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/sparring-parallel.XXXXXX)
sshd_pid=
cleanup() {
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
# Should this script be killed outright (a test timeout), its sshd and
# files still go.
setsid -f bash -c 'while kill -0 "$0" 2>/dev/null; do sleep 1; done
  [ -s "$1/sshd.pid" ] && kill "$(cat "$1/sshd.pid")" 2>/dev/null; rm -rf "$1"' "$$" "$work" >/dev/null 2>&1

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/sshd.log" ] && tail -n 20 "$work/sshd.log" >&2
  exit 1
}
table() { awk '/^think time, /{skip=1} skip && /^$/{skip=0; next} !skip' "$1"; }
# What went wrong for any robot in the leagues under the folders given.
problems() { find "$@" -name results.jsonl -exec grep -ho '"problem": "[^"]*"' {} + || true; }

# A robot at a path that a shell would split or unquote.
odd="$work/robots/it's a robot"
mkdir -p "$odd"
cp "$robots"/plain.py "$robots"/answer.py "$odd/"
league=(--seeds 1-18 --ticks 300 --keep none "$vormak" "$odd/plain.py")
"$sparring" league --out "$work/one" "${league[@]}" >/dev/null || fail "the league on one machine"
expected=$(table "$work/one/league.txt")

# Played from a folder of its own, as from a checkout: DIR is relative.
mkdir -p "$work/checkout"
cd "$work/checkout"
echo ":" >local.logins
SPARRING=$sparring bash "$root/deploy/parallel/league.sh" local.logins 3 leagues/here "${league[@]}" \
  >"$work/here.out" 2>&1 || fail "league.sh over ':': $(tail -n 5 "$work/here.out")"
[ "$(table leagues/here/league.txt)" = "$expected" ] ||
  fail "over ':' the merged table differs: $(diff <(table leagues/here/league.txt) <(echo "$expected")) $(problems leagues/here "$work/one")"
for k in 1 2 3; do
  grep -q "^share $k	share $k of 3: 6 battles$" "$work/here.out" || fail "share $k of 3 not played: $(cat "$work/here.out")"
done

# The same through ssh to 127.0.0.1.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/user_key.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $work/sshd.pid
CONF
cat >"$work/ssh_config" <<CONF
Host sparring-login
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  BatchMode yes
CONF
mkdir -p /run/sshd
"$(command -v sshd || echo /usr/sbin/sshd)" -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do
  ssh -F "$work/ssh_config" sparring-login true 2>/dev/null && break
  sleep 0.1
done
ssh -F "$work/ssh_config" sparring-login true || fail "no ssh login to 127.0.0.1:$port"
echo "sparring-login" >ssh.logins
PARALLEL_SSH="ssh -F $work/ssh_config" SPARRING=$sparring \
  bash "$root/deploy/parallel/league.sh" ssh.logins 3 leagues/ssh "${league[@]}" \
  >"$work/ssh.out" 2>&1 || fail "league.sh over ssh: $(tail -n 5 "$work/ssh.out")"
[ "$(table leagues/ssh/league.txt)" = "$expected" ] ||
  fail "over ssh the merged table differs: $(diff <(table leagues/ssh/league.txt) <(echo "$expected")) $(problems leagues/ssh "$work/one")"
[ "$(grep -c 'Accepted publickey' "$work/sshd.log")" -ge 3 ] || fail "the shares did not go through ssh"
echo "PASS: GNU parallel, here and over ssh, gives the one-machine table"
