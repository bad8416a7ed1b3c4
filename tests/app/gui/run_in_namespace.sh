#!/usr/bin/env bash
# Runs a GUI test script as a user's session would see it: inside a network namespace of its own
# (loopback only, so its SMTP server may listen on port 25 without touching the machine's), on an
# Xvfb display, with a D-Bus session for the accessibility bus. Exits 77 (skipped) when the
# namespace cannot be made (not root).
set -euo pipefail
support="$(cd "$(dirname "$0")/../../support" && pwd)"
exec "$support/run_in_netns.sh" - "$support/with_display.sh" dbus-run-session -- /usr/bin/python3 "$@"
