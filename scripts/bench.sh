#!/usr/bin/env bash
# The benchmark report: installs what is missing (peers included), builds the benchmarks in
# release mode in build/bench, runs them and the peers beside them, and prints one table; then the
# wide-area report (bench/wan_report.py): whole sends of quillo-send, msmtp, curl and swaks against
# Postfix over a link with a round trip, in a network namespace of its own (needs root).
#   scripts/bench.sh                  both reports
#   scripts/bench.sh wan [OPTIONS]    the wide-area report alone; OPTIONS: --rtt-ms MS, --runs N,
#                                     --no-chunking (see bench/wan_report.py)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
only_wan=false
if [[ ${1:-} == wan ]]; then
  only_wan=true
  shift
fi
# A peer that cannot be installed leaves its rows saying so; the report still runs.
bash scripts/install-deps.sh || echo "bench: some packages could not be installed" >&2
$only_wan || bash scripts/install-test-deps.sh || echo "bench: the npm test server could not be installed" >&2
cmake -S "$root" -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF -DQUILLO_GUI=OFF \
  -DQUILLO_BENCH=ON >/dev/null
targets=(quillo-send)  # measured as users run it, one process per send
if ! $only_wan; then
  for src in bench/*.cpp; do targets+=("bench_$(basename "$src" .cpp)"); done
fi
cmake --build build/bench -j"$(nproc)" --target "${targets[@]}" >/dev/null
status=0
$only_wan || /usr/bin/python3 bench/report.py build/bench || status=$?
# The namespace, Postfix and the proxy are gone when this returns, also after a failure.
wan=0
bash tests/support/run_in_netns.sh - /usr/bin/python3 bench/wan_report.py build/bench "$@" || wan=$?
if ((wan == 77)); then
  echo "bench: the wide-area report needs a network namespace of its own (root); skipped" >&2
elif ((wan != 0)); then
  status=$wan
fi
exit "$status"
