#!/usr/bin/python3
"""The Debian package as a user meets it: installed with apt, Quillo started from its menu entry,
removed with apt. Run on a throw-away copy of the system, on an Xvfb display with a D-Bus session:

    in_throwaway_system.sh desktop_session.sh install_test.py DEB_DIR

Every start happens in a home folder of the test's own. The menu entry is started with gtk-launch,
as a desktop starts it; the program it starts is found among our children (we are the subreaper).
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import pyatspi  # noqa: E402
from desktop_launch import become_subreaper, launch  # noqa: E402
from gui_driver import Program, click, find, start_registry, wait_closed, wait_for, walk  # noqa: E402
from package_files import desktop_id, find_package  # noqa: E402

DEB = find_package(sys.argv[1])
APP_ID = desktop_id(DEB)
QUILLO = "/usr/bin/quillo"
LAUNCHER = "/usr/libexec/quillo/quillo-launcher"


def run(*argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, **kwargs)


def apt_get(*args):
    # Nothing can be fetched (no network but loopback): what the package needs is here already.
    result = run("apt-get", "-y", "-q", "--no-install-recommends", *args,
                 env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if result.returncode != 0:
        raise AssertionError("apt-get %s failed:\n%s%s" % (" ".join(args), result.stdout, result.stderr))


def installed():
    return run("dpkg-query", "-W", "-f=${Status}", "quillo").stdout == "install ok installed"


def icon_file(size):
    """The file the desktop's icon theme gives for the program's icon at size, or None."""
    code = ("import gi, sys; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
            "info = Gtk.IconTheme.get_default().lookup_icon(sys.argv[1], int(sys.argv[2]), 0); "
            "print(info.get_filename() if info else '')")
    return run(sys.executable, "-c", code, APP_ID, str(size)).stdout.strip() or None


def alert_texts(box):
    return [acc.name for acc in walk(box) if acc.getRoleName() == "label"]


class Home:
    """A throw-away home folder and the environment of a desktop session in it."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="quillo-home-")
        test.addCleanup(shutil.rmtree, self.path, True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env["HOME"] = self.path

    def join(self, *parts):
        return os.path.join(self.path, *parts)


class InstalledTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        apt_get("install", DEB)

    def start_from_menu(self, home):
        program = launch(APP_ID, QUILLO, home.env, home.path)
        self.addCleanup(program.stop)
        return program

    def test_icon_is_found_by_its_id_in_every_size(self):
        for size in (16, 32, 48, 128):
            with self.subTest(size=size):
                path = icon_file(size)
                self.assertIsNotNone(path)
                self.assertTrue(path.startswith("/usr/share/icons/hicolor/"), path)

    def test_menu_entry_starts_quillo_in_its_folder_under_the_configuration_folder(self):
        cases = [
            # XDG_CONFIG_HOME (None: unset), the folder Quillo works in, relative to the home
            (None, ".config/quillo"),
            ("", ".config/quillo"),
            ("{home}/settings", "settings/quillo"),   # made when missing
            ("relative", ".config/quillo"),          # a relative one is not to be used
        ]
        for config_home, folder in cases:
            with self.subTest(XDG_CONFIG_HOME=config_home):
                home = Home(self)
                if config_home is not None:
                    home.env["XDG_CONFIG_HOME"] = config_home.format(home=home.path)
                q = self.start_from_menu(home)
                # First start there: the empty recipient list is made, then the missing settings
                # are reported.
                box = q.alert()
                self.assertIn("Error opening config file", alert_texts(box))
                folder = home.join(folder)
                self.assertEqual(os.readlink("/proc/%d/cwd" % q.proc.pid), folder)
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
                self.assertEqual(os.listdir(folder), ["recipients.txt"])
                self.assertEqual(os.path.getsize(os.path.join(folder, "recipients.txt")), 0)
                self.assertFalse(os.path.exists(home.join("recipients.txt")))
                q.stop()

    def test_from_the_menu_the_window_opens_with_its_help_and_files_kept_for_the_next_start(self):
        home = Home(self)
        folder = home.join(".config", "quillo")
        q = self.start_from_menu(home)
        box = q.alert()
        click(find(box, "push button", "OK"))
        wait_closed(box, "the box")
        q.window("Quillo", "frame")
        # The desktop ties the window to the menu entry by its class.
        with open("/usr/share/applications/%s.desktop" % APP_ID) as f:
            wm_class = next(line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass="))
        self.assertIn('"%s"' % wm_class, run("xprop", "-id", q.xwindow("Quillo"), "WM_CLASS").stdout)
        # The help file is found in the program's data folder.
        q.focus("Quillo")
        q.key("alt+h", "c")
        q.window("Quillo Help")
        q.focus("Quillo")
        q.key("Escape")
        self.assertEqual(q.wait_exit(), 0)

        # The next start finds the files where the first left them.
        with open(os.path.join(folder, "quillo.cfg"), "w") as f:
            f.write("me@example.org 127.0.0.1")
        with open(os.path.join(folder, "recipients.txt"), "w") as f:
            f.write("a@sms.example\n")
        q = self.start_from_menu(home)
        main = q.window("Quillo", "frame")
        # The list shows its chosen entry as its description: typing the first letter chooses it.
        combo = find(main, "combo box", accessible_id=1006)
        combo.queryComponent().grabFocus()
        wait_for("the list to have the focus", lambda: combo.getState().contains(pyatspi.STATE_FOCUSED))
        q.type("a")
        wait_for("the entry read from the file", lambda: combo.description == "a@sms.example")
        self.assertEqual(sorted(os.listdir(folder)), ["quillo.cfg", "recipients.txt"])

    def test_from_a_terminal_quillo_works_in_the_current_folder(self):
        home = Home(self)
        here = home.join("work")
        os.mkdir(here)
        q = Program(QUILLO, here, home.env)
        self.addCleanup(q.stop)
        q.alert()
        self.assertEqual(os.listdir(here), ["recipients.txt"])
        self.assertFalse(os.path.exists(home.join(".config")))

    def test_launcher_without_a_home_or_with_a_file_in_place_of_its_folder_starts_nothing(self):
        home = Home(self)
        os.makedirs(home.join(".config"))
        with open(home.join(".config", "quillo"), "w"):
            pass
        no_home = {k: v for k, v in home.env.items() if k != "HOME"}
        for env in (home.env, no_home):
            with self.subTest(HOME=env.get("HOME")):
                result = run(LAUNCHER, env=env, cwd=home.path, timeout=30)
                self.assertNotEqual(result.returncode, 0)
                self.assertNotEqual(result.stderr, "")
        self.assertEqual(os.listdir(home.path), [".config"])

    def test_manual_pages_are_found_by_man(self):
        pages = [p for p in run("dpkg", "-L", "quillo").stdout.split() if p.startswith("/usr/share/man/man")
                 and p.endswith(".gz")]
        if not pages:
            self.skipTest("the package has no manual pages yet")
        for page in pages:
            name, section = os.path.basename(page)[:-3].rsplit(".", 1)
            self.assertEqual(run("man", "-w", section, name).stdout.strip(), page)

    def test_quillo_send_finds_the_settings_of_the_configuration_folder(self):
        if not os.path.exists("/usr/bin/quillo-send"):
            self.skipTest("the package has no quillo-send yet")
        home = Home(self)
        folder = home.join(".config", "quillo")
        os.makedirs(folder)
        with open(os.path.join(folder, "quillo.cfg"), "w") as f:
            f.write("me@example.org 127.0.0.1")
        here = home.join("work")  # holds no quillo.cfg
        os.mkdir(here)
        result = run("/usr/bin/quillo-send", "--dry-run", "-m", "Hello", "a@sms.example", cwd=here, env=home.env,
                     timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("me@example.org", result.stdout)
        self.assertIn("a@sms.example", result.stdout)


class RemovalTest(unittest.TestCase):
    def test_apt_removes_every_file_and_the_menu_entry_and_leaves_the_users_files(self):
        if not installed():
            apt_get("install", DEB)
        files = [p for p in run("dpkg", "-L", "quillo").stdout.split() if not os.path.isdir(p)]
        self.assertIn(QUILLO, files)
        home = Home(self)
        q = launch(APP_ID, QUILLO, home.env, home.path)
        self.addCleanup(q.stop)
        q.alert()
        q.stop()

        apt_get("purge", "quillo")
        self.assertFalse(installed())
        self.assertEqual([p for p in files if os.path.lexists(p)], [])
        self.assertNotEqual(run("gtk-launch", APP_ID, env=home.env).returncode, 0)
        self.assertIsNone(icon_file(32))
        # What the user made stays theirs.
        self.assertTrue(os.path.exists(home.join(".config", "quillo", "recipients.txt")))


def main():
    become_subreaper()
    start_registry()
    loader = unittest.TestLoader()
    # Installed first, removed last.
    suite = unittest.TestSuite([loader.loadTestsFromTestCase(InstalledTest),
                                loader.loadTestsFromTestCase(RemovalTest)])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
