"""Drives the real program as a user does, for the end-to-end GUI tests.

Widgets are found through the accessibility bus (AT-SPI; edits and combo boxes carry their control
ids as accessible ids); keys, typing and mouse clicks go through xdotool; screenshots through
ImageMagick's import. Needs a display and a D-Bus session (see with_display.sh).
"""
import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import tempfile
import time
import warnings

import pyatspi

warnings.filterwarnings("ignore", category=DeprecationWarning)

TIMEOUT = 30.0


def wait_for(what, probe, timeout=TIMEOUT):
    """probe()'s first true result; fails the test after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = probe()
        except Exception:  # the accessibility tree changes under our feet while windows come and go
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def walk(acc):
    """acc and everything below it."""
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(window, role=None, name=None, accessible_id=None):
    """The first widget in window with the given role, name and accessible id (None: any); waits."""
    def probe():
        for acc in walk(window):
            if (role is None or acc.getRoleName() == role) and (name is None or acc.name == name) and \
                    (accessible_id is None or acc.accessibleId == str(accessible_id)):
                return acc
        return None
    return wait_for("%s %s" % (role or "widget", name or accessible_id), probe)


def has(window, role, name):
    """Whether window holds a widget of role named name now."""
    return any(acc.getRoleName() == role and acc.name == name for acc in walk(window))


def grab_focus(acc, what):
    """Moves the keyboard focus to acc and waits until it has it, so that keys typed next reach it."""
    acc.queryComponent().grabFocus()
    wait_for(what + " to have the focus", lambda: acc.getState().contains(pyatspi.STATE_FOCUSED))


def text(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def closed(acc):
    return acc.getState().contains(pyatspi.STATE_DEFUNCT) or not acc.getState().contains(pyatspi.STATE_SHOWING)


def wait_closed(acc, what="a window"):
    wait_for(what + " to close", lambda: closed(acc))


def xdo(*args):
    """Runs xdotool; its output."""
    return subprocess.run(["xdotool", *args], check=True, stdout=subprocess.PIPE, text=True).stdout


def click(acc, button="1", inset=None):
    """Clicks acc in its middle, or inset pixels from its left edge when it is wider than twice that."""
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    dx = w // 2 if inset is None else min(w // 2, inset)
    xdo("mousemove", "--sync", str(x + dx), str(y + h // 2))
    xdo("click", button)


def start_registry():
    """Brings up the accessibility bus and its registry before the first program starts, so that
    program registers with it (one started first may never be listed)."""
    wait_for("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0) is not None)
    pyatspi.Registry.getDesktop(0).childCount


def start_window_manager():
    """Starts Debian's metacity on the display, as a desktop runs one (title bars, focus, its own
    Alt+Space); returns its process, for stop_window_manager."""
    wm = subprocess.Popen(["metacity", "--sm-disable", "--no-composite"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    # Managing: the root window carries the manager's check window.
    wait_for("the window manager", lambda: "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout)
    return wm


def stop_window_manager(wm):
    end_process(wm, wm.terminate)


_window_manager = None


def setUpModule():
    """A desktop for the programs of a test module that imports it with setUpModule and
    tearDownModule: the accessibility registry and a window manager, up before the first test."""
    global _window_manager
    start_registry()
    _window_manager = start_window_manager()


def tearDownModule():
    stop_window_manager(_window_manager)


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_shape():
    """The pointer's current cursor as the X server shows it: (its name, if it has one, such as
    "hand2"; width, height, hot spot, pixels)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    try:
        image = xfixes.XFixesGetCursorImage(display).contents
        pixels = tuple(image.pixels[i] & 0xFFFFFFFF for i in range(image.width * image.height))
        shape = ((image.name or b"").decode(), image.width, image.height, image.xhot, image.yhot, pixels)
        x11.XFree(ctypes.addressof(image))
        return shape
    finally:
        x11.XCloseDisplay(display)


def end_process(proc, ask):
    """Calls ask() to end proc if it still runs, and kills it when it has not ended 10 s later."""
    if proc.poll() is None:
        ask()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Program:
    """One run of the program, in folder."""
    key_pause = 0.0  # seconds after each key

    def __init__(self, exe, folder, env=None):
        env = dict(os.environ if env is None else env)
        # GTK and its libraries keep caches for the process's life; only our own leaks would matter.
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        # Standard error is kept for criticals() and shown when the run ends.
        self.errors = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([exe], cwd=folder, env=env, stderr=self.errors)

    def app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.proc.pid:
                return app
        return None

    def window(self, name, role=None, timeout=TIMEOUT):
        """The program's showing top-level window name; role may list roles as "dialog|frame"."""
        def probe():
            for acc in self.app() or []:
                if acc is not None and acc.name == name and (role is None or acc.getRoleName() in role.split("|")) \
                        and acc.getState().contains(pyatspi.STATE_SHOWING):
                    return acc
            return None
        return wait_for("window " + repr(name), probe, timeout)

    def alert(self):
        """The program's showing message box."""
        def probe():
            for acc in self.app() or []:
                if acc is not None and acc.getRoleName() == "alert" and acc.getState().contains(pyatspi.STATE_SHOWING):
                    return acc
            return None
        return wait_for("a message box", probe)

    def xwindows(self, title):
        """The program's visible X windows titled title."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name", "."],
                             capture_output=True, text=True).stdout.split()
        return [w for w in out if subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                                                 text=True).stdout.rstrip("\n") == title]

    def xwindow(self, title):
        return wait_for("X window " + title, lambda: self.xwindows(title))[0]

    def has_window(self, title):
        # A message box's caption is its window title (its accessible name is the kind of box).
        return bool(self.xwindows(title))

    def focus(self, title):
        # A window manager activates the window; without one the keyboard goes to the window that
        # is given the focus.
        window = self.xwindow(title)
        if subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True).returncode != 0:
            xdo("windowfocus", "--sync", window)

    def key(self, *keys):
        for k in keys:
            xdo("key", k)
            if self.key_pause:
                time.sleep(self.key_pause)

    @staticmethod
    def type(chars):
        for ch in chars:
            xdo("type", "--delay", "0", ch)

    def screenshot(self, title, path, newest=False):
        """Saves the window title (the newest of that title when asked) as it shows on the screen,
        with the window manager's frame when there is one, to path."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        window = self.xwindow(title) if not newest else max(
            wait_for("X window " + title, lambda: self.xwindows(title)), key=int)
        time.sleep(0.3)  # drawn, not only mapped
        subprocess.run(["import", "-frame", "-window", window, path], check=True)

    def wait_exit(self, timeout=TIMEOUT):
        return self.proc.wait(timeout)

    def error_output(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def criticals(self):
        """The toolkit's critical warnings (and worse) the program has printed so far."""
        return [line for line in self.error_output().splitlines() if re.search(r"-(CRITICAL|ERROR) \*\*", line)]

    def stop(self):
        end_process(self.proc, self.proc.terminate)
        if not self.errors.closed:  # a test may stop a run before its clean-up does
            sys.stderr.write(self.error_output())
            self.errors.close()
