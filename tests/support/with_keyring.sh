#!/usr/bin/env bash
# with_keyring.sh COMMAND...: runs COMMAND with a Secret Service of its own: a D-Bus session bus
# made for it (dbus-run-session) and gnome-keyring's daemon on that bus, with a new login keyring,
# unlocked, in a temporary home folder. Nothing of the machine's own keyrings is touched; the
# daemon is stopped when COMMAND ends. Exits 77 (skipped) when the tools are missing.
set -euo pipefail
if [ -z "${QUILLO_KEYRING_INNER:-}" ]; then
  for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "$tool is missing; skipping" >&2; exit 77; }
  done
  export QUILLO_KEYRING_INNER=1
  exec dbus-run-session -- "$0" "$@"
fi
unset QUILLO_KEYRING_INNER

home=$(mktemp -d)
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_RUNTIME_DIR="$home/runtime"
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
printf 'quillo-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$home/daemon.log" 2>&1 &
daemon=$!
trap 'kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; rm -rf "$home"' EXIT

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 200); do
  owned && break
  kill -0 "$daemon" 2>/dev/null || { cat "$home/daemon.log" >&2; exit 1; }
  sleep 0.05
done
owned || { echo "the keyring daemon did not start" >&2; cat "$home/daemon.log" >&2; exit 1; }
"$@"
