#!/usr/bin/env bash
# Builds the window's tests with ASan/UBSan and runs them on a private Xvfb
# display. Leaks that lie inside the toolkit's own libraries are suppressed
# (tests/app/lsan.supp says why, line by line); ours are not.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-asan-gui"
"$here/scripts/setup.sh" --all
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCORVANTIS_SANITIZE=ON -DCORVANTIS_GUI=ON -DCORVANTIS_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target app_gui_tests
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$here/tests/app/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L gui --output-on-failure -j"$(nproc)"
