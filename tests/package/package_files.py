"""The package the package_build test made, and the id its desktop entry, AppStream data and icons share."""
import glob
import os
import re
import subprocess


def find_package(folder):
    """The one quillo_*.deb in folder."""
    debs = glob.glob(os.path.join(folder, "quillo_*.deb"))
    if len(debs) != 1:
        raise SystemExit("expected one quillo_*.deb in %s, found %r" % (folder, debs))
    return os.path.abspath(debs[0])


def desktop_id(deb):
    """The reverse-DNS id of the package's one desktop entry (its file name without .desktop)."""
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
    ids = re.findall(r"\./usr/share/applications/([^/\s]+)\.desktop$", listing, re.M)
    if len(ids) != 1 or not re.fullmatch(r"[a-z][a-z0-9]*(\.[A-Za-z0-9_]+){2,}", ids[0]):
        raise SystemExit("expected one desktop entry named by a reverse-DNS id, found %r" % ids)
    return ids[0]
