"""Starts a program as a desktop does, from its menu entry, and drives it with gui_driver.

The desktop's launcher (gtk-launch) starts the program and ends at once, leaving it an orphan. A
test that has made itself the child subreaper inherits that orphan and can wait for it and stop it
like a child of its own, so the program never outlives the test.
"""
import ctypes
import os
import signal
import subprocess
import tempfile
import time

from gui_driver import Program, wait_for

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Orphans among our descendants become our children (Linux)."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class Adopted:
    """An inherited child, with the calls of subprocess.Popen that gui_driver uses."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.05)
        return self.returncode

    def send_signal(self, sig):
        if self.poll() is None:
            os.kill(self.pid, sig)

    def terminate(self):
        self.send_signal(signal.SIGTERM)

    def kill(self):
        self.send_signal(signal.SIGKILL)


def _children_running(exe):
    """Our children whose executable is exe."""
    me = str(os.getpid())
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/status" % pid) as f:
                ppid = next(line.split()[1] for line in f if line.startswith("PPid:"))
            if ppid == me and os.readlink("/proc/%s/exe" % pid) == exe:
                found.append(int(pid))
        except (OSError, StopIteration):  # gone meanwhile
            pass
    return found


def launch(desktop_id, exe, env, cwd):
    """Starts desktop_id's entry with gtk-launch in env from folder cwd (a desktop starts programs
    in the home folder) and returns the Program whose executable is exe that it started (needs
    become_subreaper() first)."""
    before = set(_children_running(exe))
    subprocess.run(["gtk-launch", desktop_id], env=env, cwd=cwd, check=True, timeout=60)
    pids = wait_for(exe + " started from " + desktop_id,
                    lambda: [pid for pid in _children_running(exe) if pid not in before])
    program = Program.__new__(Program)
    program.proc = Adopted(pids[0])
    # The desktop started it, so its standard error is not ours to read: nothing to show.
    program.errors = tempfile.TemporaryFile()
    return program
