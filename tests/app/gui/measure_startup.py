#!/usr/bin/python3
"""Start-up time of the program to its first window, and the time its recipient list takes to drop
down: medians of N runs.

Run on a display, e.g.  tests/support/desktop_session.sh \\
    tests/app/gui/measure_startup.py build/release/app/quillo [N] [RECIPIENTS]
Each run starts quillo in a fresh folder with "quillo.cfg" and a "recipients.txt" of RECIPIENTS lines
(default 1; 10000 is the documented maximum) and measures until its window "Quillo" is mapped
(polled with xdotool every few milliseconds); then it gives the list the keyboard focus (four Tabs
from the Subject field) and measures Alt+Down until the list's window is mapped. Targets for 10000
recipients: the window within 1 s, the list within 2 s.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

quillo = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
recipients = int(sys.argv[3]) if len(sys.argv) > 3 else 1


def windows(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", ""],
                         capture_output=True, text=True).stdout
    return set(out.split())


def wait(probe, what, since):
    while True:
        result = probe()
        if result:
            return time.monotonic() - since, result
        if time.monotonic() - since > 60:
            raise SystemExit("no %s within 60 s" % what)
        time.sleep(0.005)


starts, drops = [], []
for _ in range(runs):
    folder = tempfile.mkdtemp(prefix="quillo-startup-")
    with open(os.path.join(folder, "quillo.cfg"), "w") as f:
        f.write("me@example.org 127.0.0.1")
    with open(os.path.join(folder, "recipients.txt"), "w") as f:
        f.writelines("%05d@sms.example\n" % ((i * 7919) % 100000) for i in range(recipients))
    start = time.monotonic()
    proc = subprocess.Popen([quillo], cwd=folder)
    try:
        took, main = wait(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid), "--name", "^Quillo$"],
            capture_output=True, text=True).stdout.split(), "window", start)
        starts.append(took)
        subprocess.run(["xdotool", "windowfocus", "--sync", main[0]], check=True)
        # The tab stops from the Subject field: Message, Send, Close, then the list.
        subprocess.run(["xdotool", "key", "Tab", "Tab", "Tab", "Tab"], check=True)
        before = windows(proc.pid)
        start = time.monotonic()
        subprocess.run(["xdotool", "key", "alt+Down"], check=True)
        took, _ = wait(lambda: windows(proc.pid) - before, "list", start)
        drops.append(took)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(folder, True)


def summary(times):
    return "median %.0f ms (min %.0f, max %.0f, %d runs)" % (
        statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000, len(times))


print("%d recipients: start-up to first window: %s" % (recipients, summary(starts)))
print("%d recipients: list dropped down: %s" % (recipients, summary(drops)))
