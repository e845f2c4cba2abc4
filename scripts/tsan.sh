#!/usr/bin/env bash
# Builds the thread tests alone with ThreadSanitizer and runs them: the
# engine's runs on a worker thread whose observer posts to the owner, as the
# window's do. Headless; only the few targets those tests need are built.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-tsan"
"$here/scripts/setup.sh" --all
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANTIS_TSAN=ON -DCORVANTIS_GUI=OFF -DCORVANTIS_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target thread_tests
cd "$build"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest -L threads --output-on-failure -j"$(nproc)"
