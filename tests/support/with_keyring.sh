#!/usr/bin/env bash
# with_keyring.sh COMMAND...: runs COMMAND with a Secret Service of its own: a D-Bus session bus
# made for it (dbus-run-session) and gnome-keyring's daemon on that bus, with a new login keyring,
# unlocked, in a temporary home folder (keyring_daemon.py). Nothing of the machine's own keyrings
# is touched; the daemon is stopped when COMMAND ends. No display is passed on, so the keyring's
# unlock prompt cannot be shown and fails at once. Exits 77 (skipped) when the tools are missing.
set -euo pipefail
for tool in dbus-run-session dbus-send gnome-keyring-daemon /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; skipping" >&2; exit 77; }
done
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/keyring_daemon.py" "$@"
