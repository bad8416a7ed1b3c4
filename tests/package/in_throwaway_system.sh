#!/usr/bin/env bash
# in_throwaway_system.sh COMMAND...: runs COMMAND on a copy of this system that no other process
# sees and that vanishes afterwards: /usr and /var are overlays, with their changes in a temporary
# folder, in a mount namespace of COMMAND's own. What dpkg or apt installs there (files, its
# database, trigger caches) leaves the machine as it was, even when COMMAND is killed. The network
# namespace is COMMAND's own too, with loopback alone: apt fetches nothing there.
# Exits 77 (skipped) when the namespaces cannot be made (needs root).
set -euo pipefail
if [ "${1:-}" = --inside ]; then
  changes=$2; shift 2
  ip link set lo up
  for top in usr var; do
    mkdir -p "$changes/$top/upper" "$changes/$top/work"
    mount -t overlay overlay -o "lowerdir=/$top,upperdir=$changes/$top/upper,workdir=$changes/$top/work" "/$top"
  done
  exec "$@"
fi
if ! unshare --mount --net --propagation private true 2>/dev/null; then
  echo "cannot make mount and network namespaces (needs root); skipping" >&2
  exit 77
fi
changes=$(mktemp -d /tmp/quillo-system-XXXXXX)
trap 'rm -rf "$changes"' EXIT
unshare --mount --net --propagation private "$0" --inside "$changes" "$@"
