#!/usr/bin/env bash
# Builds the release tree (build/release) and makes the Debian package from it with cpack;
# prints the package's path. Install it with: apt install ./build/release/package/quillo_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/release
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF -DQUILLO_BENCH=OFF
rm -f "$dir"/package/quillo_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/package/quillo_*.deb
