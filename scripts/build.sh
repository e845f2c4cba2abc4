#!/usr/bin/env bash
# Configures and builds. Extra arguments go to cmake; BUILD_TARGET builds one
# target only. The folder is $BUILD_DIR, else build/ -- or build-headless/
# when the window is turned off, so that a headless build never rewrites the
# settings of the full one in build/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
default="$here/build"
for arg in "$@"; do
  case "$arg" in -DCORVANTIS_GUI=OFF|-DCORVANTIS_GUI:BOOL=OFF) default="$here/build-headless" ;; esac
done
build="${BUILD_DIR:-$default}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
