#!/usr/bin/env bash
# Installs everything, builds the program, tests and benchmarks, checks the
# Debian package built from them, then runs the whole test suite (the window
# tests under a private Xvfb server), whose summary closes the output.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --all
# Every option explicit: whatever configured build/ before, the suite is whole.
BUILD_DIR="$here/build" "$here/scripts/build.sh" \
  -DCORVANTIS_GUI=ON -DCORVANTIS_TESTS=ON -DCORVANTIS_BENCH=ON
# The Debian package, built from this folder and checked as extracted files.
"$here/tests/package/check-deb.sh" "$here/build"
cd "$here/build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)"
