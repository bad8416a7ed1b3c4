#!/usr/bin/env bash
# run_in_netns.sh [--resolv-conf FILE] HOSTS COMMAND...: runs COMMAND in a network namespace of its
# own (loopback only, IPv4 and IPv6) whose /etc/hosts is the file HOSTS (ip netns exec bind-mounts
# /etc/netns/NAME/hosts over /etc/hosts), or the system's own when HOSTS is "-", and whose
# /etc/resolv.conf is FILE when given (else the system's, whose name servers the namespace cannot
# reach), with QUILLO_TEST_NETNS set to the namespace's name. The namespace and its folder are
# removed afterwards. Exits 77 (skipped) when the namespace cannot be made (not root).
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
trap 'ip netns delete "$ns" 2>/dev/null || true; rm -rf "/etc/netns/$ns"' EXIT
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
QUILLO_TEST_NETNS="$ns" ip netns exec "$ns" "$@"
