#!/usr/bin/env bash
# Builds the release tree (build/release) and makes the Debian package from it with cpack;
# prints the package's path. Install it with: apt install ./build/release/package/quillo_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=build/release
bash scripts/install-deps.sh
# Built as Debian builds its packages: hardened (stack protector, fortified calls, read-only
# relocations bound at start) and with source paths relative to the tree.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF -DQUILLO_BENCH=OFF \
  "-DCMAKE_C_FLAGS=$(flags CPPFLAGS) $(flags CFLAGS)" "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)"
rm -f "$dir"/package/quillo_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$root/$dir"/package/quillo_*.deb
