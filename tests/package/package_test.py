#!/usr/bin/python3
"""The Debian package made from this build, as Debian's own tools see it:

    package_test.py DEB_DIR SOURCE_DIR [unittest arguments]

DEB_DIR holds the package (made by the package_build test); SOURCE_DIR is the tree it came from.
"""
import glob
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from package_files import desktop_id, find_package

DEB, SOURCE = find_package(sys.argv[1]), os.path.abspath(sys.argv[2])
APP_ID = desktop_id(DEB)
del sys.argv[1:3]


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True)


def field(name):
    return run("dpkg-deb", "-f", DEB, name).stdout.strip()


def contents():
    """{path without the leading "./": (mode string, size)} of every entry of the package."""
    entries = {}
    for line in run("dpkg-deb", "-c", DEB).stdout.splitlines():
        mode, _owner, size, _date, _time, path = line.split(None, 5)
        entries[path[2:].rstrip("/")] = (mode, int(size))
    return entries


def promised_files():
    """What the package must carry, from what this tree holds."""
    files = {
        "usr/bin/quillo": "-rwxr-xr-x",
        "usr/libexec/quillo/quillo-launcher": "-rwxr-xr-x",
        "usr/share/applications/%s.desktop" % APP_ID: "-rw-r--r--",
        "usr/share/metainfo/%s.metainfo.xml" % APP_ID: "-rw-r--r--",
        "usr/share/quillo/Quillo.chm": "-rw-r--r--",
        "usr/share/doc/quillo/copyright": "-rw-r--r--",
        "usr/share/doc/quillo/changelog.gz": "-rw-r--r--",
    }
    icons = "usr/share/icons/hicolor/%s/apps/" + APP_ID
    for png in glob.glob(os.path.join(SOURCE, "res", "icon-128-*.png")):
        size = re.search(r"-(\d+)\.png$", png).group(1)
        files[icons % ("%sx%s" % (size, size)) + ".png"] = "-rw-r--r--"
    if os.path.exists(os.path.join(SOURCE, "res", "icon-128.svg")):
        files[icons % "scalable" + ".svg"] = "-rw-r--r--"
        for size in (48, 128):  # rendered from the drawing
            files[icons % ("%sx%s" % (size, size)) + ".png"] = "-rw-r--r--"
    return files


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.entries = contents()
        cls.tree = tempfile.TemporaryDirectory(prefix="quillo-deb-")
        subprocess.run(["dpkg-deb", "-x", DEB, cls.tree.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tree.cleanup()

    def path(self, relative):
        return os.path.join(self.tree.name, relative)

    def test_control_fields(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(DEB), "quillo_%s_%s.deb" % (field("Version"), arch))
        for name, value in (("Package", "quillo"), ("Architecture", arch), ("Section", "mail"),
                            ("Priority", "optional"), ("Recommends", "xdg-utils"),
                            ("Homepage", "https://quillo.example.org/")):
            self.assertEqual(field(name), value, name)
        # The libraries come from the program itself (dpkg-shlibdeps), with their versions.
        depends = field("Depends")
        for library in ("libc6 (>=", "libstdc++6 (>=", "libwxgtk3.2-1 (>=", "libgtk-3-0 (>="):
            self.assertIn(library, depends)
        if os.path.exists(os.path.join(SOURCE, "res", "icon-128.svg")):
            self.assertIn("librsvg2-common", depends)
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        description = field("Description").splitlines()
        self.assertFalse(description[0].lower().startswith("quillo"))
        self.assertGreater(len(description), 3)

    def test_carries_what_it_promises_and_nothing_outside_usr(self):
        for path, mode in promised_files().items():
            self.assertIn(path, self.entries)
            self.assertEqual(self.entries[path][0], mode, path)
        for path, (mode, _size) in self.entries.items():
            self.assertTrue(path == "usr" or path.startswith("usr/"), path)
            self.assertFalse(path.startswith("usr/local"), path)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", path)
        self.assertEqual(run("dpkg-deb", "-I", DEB, "md5sums").returncode, 0)

    def test_version_is_the_same_in_changelog_and_appstream_release(self):
        version = field("Version")
        with gzip.open(self.path("usr/share/doc/quillo/changelog.gz"), "rt") as f:
            self.assertRegex(f.readline(), r"^quillo \(%s\) " % re.escape(version))
        meta = ET.parse(self.path("usr/share/metainfo/%s.metainfo.xml" % APP_ID)).getroot()
        self.assertEqual(meta.find("releases/release").get("version"), version)

    def test_desktop_entry_is_valid_and_starts_the_launcher(self):
        entry = self.path("usr/share/applications/%s.desktop" % APP_ID)
        result = run("desktop-file-validate", entry)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        with open(entry) as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(keys["Exec"], "/usr/libexec/quillo/quillo-launcher")
        self.assertEqual(keys["Icon"], APP_ID)
        self.assertEqual(keys["Terminal"], "false")
        with open(self.path("usr/libexec/quillo/quillo-launcher")) as f:
            launcher = f.read()
        self.assertTrue(launcher.startswith("#!/bin/sh\n"))
        self.assertIn("exec /usr/bin/quillo ", launcher)
        self.assertEqual(run("sh", "-n", self.path("usr/libexec/quillo/quillo-launcher")).returncode, 0)

    def test_appstream_data_is_valid_and_names_the_entry_and_screenshots(self):
        meta_path = self.path("usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        result = run("appstreamcli", "validate", "--no-net", "--explain", meta_path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        meta = ET.parse(meta_path).getroot()
        self.assertEqual(meta.findtext("id"), APP_ID)
        self.assertEqual(meta.findtext("launchable"), APP_ID + ".desktop")
        self.assertIsNotNone(meta.find("content_rating"))
        programs = [os.path.basename(p) for p in self.entries if p.startswith("usr/bin/")]
        self.assertEqual(sorted(b.text for b in meta.iter("binary")), sorted(programs))
        images = [image.text for image in meta.iter("image")]
        self.assertTrue(images)
        for url in images:  # pictures of the program that the tree keeps in docs/
            self.assertTrue(url.startswith("https://"), url)
            self.assertTrue(os.path.exists(os.path.join(SOURCE, "docs", os.path.basename(url))), url)

    def test_help_file_is_the_one_built(self):
        # The compiled help starts with its signature; the package's copy is whole.
        with open(self.path("usr/share/quillo/Quillo.chm"), "rb") as f:
            self.assertEqual(f.read(4), b"ITSF")
        self.assertGreater(self.entries["usr/share/quillo/Quillo.chm"][1], 1000)

    def test_every_program_has_its_manual_page(self):
        pages = [p for p in self.entries if p.startswith("usr/share/man/")]
        if not pages:
            self.skipTest("the tree has no manual pages yet")
        for page in pages:
            if not self.entries[page][0].startswith("d"):
                self.assertRegex(page, r"^usr/share/man/man(\d)/[^/]+\.\1\.gz$")
        for program in (p for p in self.entries if p.startswith("usr/bin/")):
            self.assertIn("usr/share/man/man1/%s.1.gz" % os.path.basename(program), self.entries)
        for page in (p for p in pages if p.endswith(".gz")):
            result = run("man", "-l", "-Tutf8", self.path(page))
            self.assertEqual(result.returncode, 0, page + result.stderr)
            self.assertEqual(result.stderr, "", page)

    def test_lintian_finds_no_error_and_no_warning(self):
        result = run("lintian", "--no-tag-display-limit", DEB)
        print(result.stdout, end="", file=sys.stderr)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        if not any(p.startswith("usr/share/man/") for p in self.entries):
            # Until the manual pages are written, each program lacks one.
            tags = [t for t in tags if not t.startswith("W: quillo: no-manual-page [usr/bin/")]
        self.assertEqual(tags, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
