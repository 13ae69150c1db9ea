#!/usr/bin/env bash
# A Slurm cluster of one node on this machine, for trying and testing the
# batch scripts in deploy/slurm: munge for its authentication, the
# controller and the node's daemon on 127.0.0.1, a configuration of its own
# written into DIR, nothing of the machine's own Slurm or munge set-up
# touched. Needs root (slurmd starts each job as its user) and Debian's
# slurm-wlm and munge, which tools/setup.sh installs.
#
#   tools/local_slurm.sh start DIR   starts it; then SLURM_CONF=DIR/slurm.conf
#                                    for sbatch, squeue, scontrol, ...
#   tools/local_slurm.sh stop DIR    stops every daemon and job and removes DIR
set -euo pipefail

usage() {
  echo "usage: tools/local_slurm.sh start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
command=$1
dir=$2

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The pid in a pid file, if that process still runs.
running() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

stop() {
  [ -d "$dir" ] || return 0
  if [ -f "$dir/slurm.conf" ] && running "$dir/slurmctld.pid"; then
    # Every job ended first, while the node's daemon can still end them.
    export SLURM_CONF=$dir/slurm.conf
    timeout 10 scancel --quiet --full "--user=$(id -un)" 2>/dev/null || true
    for _ in $(seq 100); do
      [ -z "$(timeout 5 squeue --noheader --states=all --format=%T 2>/dev/null | grep -vx 'COMPLETED\|CANCELLED\|FAILED\|TIMEOUT\|NODE_FAIL\|PREEMPTED\|OUT_OF_MEMORY\|BOOT_FAIL\|DEADLINE')" ] && break
      sleep 0.1
    done
  fi
  for daemon in slurmd slurmctld munged; do
    if running "$dir/$daemon.pid"; then
      pid=$(cat "$dir/$daemon.pid")
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$dir"
}

start() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "local_slurm: needs root: slurmd starts each job as the user who submitted it" >&2
    exit 1
  fi
  for program in munged mungekey slurmctld slurmd sinfo; do
    command -v "$program" >/dev/null || {
      echo "local_slurm: $program is missing: bash tools/setup.sh installs slurm-wlm and munge" >&2
      exit 1
    }
  done
  [ ! -e "$dir" ] || { echo "local_slurm: $dir is there already" >&2; exit 1; }
  mkdir -p "$dir"/{munge,state,spool}
  dir=$(cd "$dir" && pwd)
  chmod 0700 "$dir/munge"
  trap 'stop' ERR

  mungekey --create --keyfile="$dir/munge/munge.key"
  munged --force --socket="$dir/munge/socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munge/seed"

  local host cpus
  host=$(hostname -s)
  cpus=$(nproc --all)
  cat >"$dir/slurm.conf" <<CONF
ClusterName=sparring-local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
SlurmdParameters=config_overrides
MinJobAge=600
KillWait=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  : >"$dir/plugstack.conf"
  export SLURM_CONF=$dir/slurm.conf
  slurmctld -i
  slurmd -N "$host"
  # Ready once the node takes work.
  for _ in $(seq 300); do
    if sinfo --noheader --nodes="$host" --format=%t 2>/dev/null | grep -qx 'idle'; then
      echo "local_slurm: up in $dir; SLURM_CONF=$dir/slurm.conf"
      return 0
    fi
    sleep 0.1
  done
  echo "local_slurm: the node never came up; its logs:" >&2
  tail -n 20 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 || true
  stop
  exit 1
}

case $command in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
