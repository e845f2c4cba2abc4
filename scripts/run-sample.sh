#!/usr/bin/env bash
# The main job on a fresh machine: install, build, convert the bundled sample log
# to an XML log and analyse it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
out="${OUT_DIR:-$here/out}"
mkdir -p "$out"
"$here/build/corvantis" convert "$here/samples/access.log" "$out/access.xml"
"$here/build/corvantis" analyze "$out/access.xml"
