#!/usr/bin/env bash
# run_in_netns.sh [--resolv-conf FILE] HOSTS COMMAND...: runs COMMAND in a network namespace of its
# own (loopback only, IPv4 and IPv6) whose /etc/hosts is the file HOSTS (ip netns exec bind-mounts
# /etc/netns/NAME/hosts over /etc/hosts), or the system's own when HOSTS is "-", and whose
# /etc/resolv.conf is FILE when given (else the system's, whose name servers the namespace cannot
# reach), with QUILLO_TEST_NETNS set to the namespace's name. Afterwards, also when COMMAND fails
# or this script is interrupted, every process still in the namespace (a server COMMAND left
# behind, such as a daemon that detached) is ended, and the namespace and its folder are removed.
# Exits with COMMAND's status, or 77 (skipped) when the namespace cannot be made (not root).
set -euo pipefail
resolv=
if [[ ${1:-} == --resolv-conf ]]; then
  resolv=$2
  shift 2
fi
hosts=$1; shift
ns="quillo-test-$$-$RANDOM"
if ! ip netns add "$ns" 2>/dev/null; then
  echo "cannot create a network namespace (needs root); skipping" >&2
  exit 77
fi
leftovers() { ip netns pids "$ns" 2>/dev/null || true; }
cleanup() {
  local pids
  pids=$(leftovers)
  if [[ -n $pids ]]; then
    kill -TERM $pids 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [[ -z $(leftovers) ]] && break
      sleep 0.2
    done
    pids=$(leftovers)
    [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
  fi
  ip netns delete "$ns" 2>/dev/null || true
  rm -rf "/etc/netns/$ns"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [[ $hosts != - || -n $resolv ]]; then
  mkdir -p "/etc/netns/$ns"
fi
if [[ $hosts != - ]]; then
  cp "$hosts" "/etc/netns/$ns/hosts"
fi
if [[ -n $resolv ]]; then
  cp "$resolv" "/etc/netns/$ns/resolv.conf"
fi
ip netns exec "$ns" ip link set lo up
# In the background so that a signal to this script is handled at once; standard input stays.
QUILLO_TEST_NETNS="$ns" ip netns exec "$ns" "$@" <&0 &
child=$!
status=0
wait "$child" || status=$?
exit "$status"
