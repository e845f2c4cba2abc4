#!/usr/bin/env bash
# The window with an XML log of about 200 000 visitors: generates the access
# log once (cached in bench/data/), converts it with the command line, then
# times Analize, sorting and scrolling in the window on a private Xvfb display.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
data="$here/bench/data"
mkdir -p "$data"
log="$data/window-200k.log"
xml="$data/window-200k.xml"
[ -x "$build/bench/window_bench" ] || { echo "build first: $build/bench/window_bench missing" >&2; exit 1; }
if [ ! -s "$log" ]; then
  # 1.2 M lines over a million possible hosts give 202 711 distinct visitors.
  "$build/bench/corvantis-genlog" --lines 1200000 --hosts 1000000 --seed 7 --out "$log.tmp"
  mv "$log.tmp" "$log"
fi
[ -s "$xml" ] || "$build/corvantis" convert "$log" "$xml"
GSETTINGS_BACKEND=memory \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/window_bench" "$xml" "$log"
