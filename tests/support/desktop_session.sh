#!/usr/bin/env bash
# desktop_session.sh SCRIPT ARGUMENTS...: runs the Python GUI test SCRIPT as in a user's desktop
# session: on an Xvfb display of its own (with_display.sh) with a D-Bus session bus, which carries
# the accessibility bus. The script brings up the accessibility registry and a window manager
# itself (gui_driver's setUpModule).
set -euo pipefail
exec "$(dirname "$0")/with_display.sh" dbus-run-session -- /usr/bin/python3 "$@"
