#!/usr/bin/env bash
# The first run on a fresh machine: installs what the program needs, builds
# the program alone (no tests, no benchmarks), converts the bundled sample log
# to an XML log and analyses it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
# The options are explicit so that a folder last configured by the test
# command (or by hand) builds the same program.
BUILD_DIR="$here/build" BUILD_TARGET=corvantis "$here/scripts/build.sh" \
  -DCORVANTIS_GUI=ON -DCORVANTIS_TESTS=OFF -DCORVANTIS_BENCH=OFF
out="${OUT_DIR:-$here/out}"
mkdir -p "$out"
"$here/build/corvantis" convert "$here/samples/access.log" "$out/access.xml"
"$here/build/corvantis" analyze "$out/access.xml"
