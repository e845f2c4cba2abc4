#!/usr/bin/env bash
# Builds the core and the command line with ASan/UBSan and runs their tests.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --all
BUILD_DIR="$here/build-asan" BUILD_TYPE=Debug "$here/scripts/build.sh" \
  -DCORVANTIS_SANITIZE=ON -DCORVANTIS_GUI=OFF -DCORVANTIS_BENCH=OFF
cd "$here/build-asan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$(nproc)"
