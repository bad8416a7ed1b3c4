#!/usr/bin/python3
"""A Secret Service of a test's own: gnome-keyring's daemon on the current D-Bus session bus, with a
new login keyring, unlocked, in a home folder of its own. Nothing of the machine's keyrings is touched.

start_keyring(home) starts it and returns the daemon's process once the bus names the service; the
caller ends the process and removes home.

lock_keyring() locks the login keyring of the session's Secret Service, as a person or the desktop
does; unlocking it again takes the service's prompt.

Run as a program (keyring_daemon.py COMMAND...), it does that in a temporary home, runs COMMAND with
HOME and the XDG folders there, ends the daemon and exits with COMMAND's status.
keyring_daemon.py --lock runs lock_keyring().
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

PASSWORD = b"quillo-test-keyring"


def home_env(home):
    """The environment with home as the user's home; no other keyring's agent is reachable."""
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
    for name in ("GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"):
        env.pop(name, None)
    return env


def service_owned():
    reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:org.freedesktop.secrets"], capture_output=True, text=True).stdout
    return "boolean true" in reply


def start_keyring(home, timeout=30.0):
    """Starts the daemon with home as its home (the password on its standard input unlocks a new login
    keyring) and returns it once org.freedesktop.secrets has an owner; raises RuntimeError otherwise."""
    os.makedirs(os.path.join(home, "runtime"), 0o700, exist_ok=True)
    log_path = os.path.join(home, "daemon.log")
    with open(log_path, "wb") as log:
        daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                  stdin=subprocess.PIPE, stdout=log, stderr=log, env=home_env(home))
    daemon.stdin.write(PASSWORD)
    daemon.stdin.close()
    deadline = time.monotonic() + timeout
    while not service_owned():
        if daemon.poll() is not None or time.monotonic() > deadline:
            daemon.kill()
            daemon.wait()
            with open(log_path, errors="replace") as log:
                raise RuntimeError("the keyring daemon did not start\n" + log.read())
        time.sleep(0.05)
    return daemon


def lock_keyring():
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                    "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                    "['/org/freedesktop/secrets/collection/login']"], check=True, stdout=subprocess.DEVNULL)


def main(command):
    home = tempfile.mkdtemp(prefix="quillo-keyring-")
    try:
        daemon = start_keyring(home)
        try:
            status = subprocess.run(command, env=home_env(home)).returncode
        finally:
            daemon.terminate()
            daemon.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    if sys.argv[1:] == ["--lock"]:
        lock_keyring()
        sys.exit(0)
    sys.exit(main(sys.argv[1:]))
