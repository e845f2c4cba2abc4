#!/usr/bin/env bash
# Builds, then converts and analyses samples/access.log in the window on a
# private Xvfb display and saves the window's picture as docs/screenshot.png;
# then analyses the XML log of the benchmarks' 1 M-line log (generated once
# into bench/data/) and saves docs/screenshot-1m.png and, for its busiest
# visitor, docs/visitor-window.png.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --all
BUILD_DIR="$here/build" BUILD_TARGET=corvantis_screenshot "$here/scripts/build.sh" \
  -DCORVANTIS_GUI=ON -DCORVANTIS_TESTS=ON -DCORVANTIS_BENCH=ON
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/docs"
# Short relative names in the picture, not the paths of this machine.
cp "$here/samples/access.log" "$work/access.log"
(cd "$work" && GSETTINGS_BACKEND=memory xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$here/build/tests/app/corvantis_screenshot" access.log access.xml "$here/docs/screenshot.png")
echo "saved $here/docs/screenshot.png" >&2

cmake --build "$here/build" -j"$(nproc)" --target corvantis corvantis-genlog
data="$here/bench/data"
mkdir -p "$data"
if [ ! -s "$data/1m.log" ]; then  # the same log as bench/bench_convert.sh
  "$here/build/bench/corvantis-genlog" --lines 1000000 --hosts 20000 --seed 1 --out "$data/1m.log.tmp"
  mv "$data/1m.log.tmp" "$data/1m.log"
fi
[ -s "$data/1m.xml" ] || "$here/build/corvantis" convert -q "$data/1m.log" "$data/1m.xml"
(cd "$data" && GSETTINGS_BACKEND=memory xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$here/build/tests/app/corvantis_screenshot" --analyse 1m.xml "$here/docs/screenshot-1m.png" \
  "$here/docs/visitor-window.png")
echo "saved $here/docs/screenshot-1m.png and $here/docs/visitor-window.png" >&2

# The HTML reports of the same logs, rendered by headless Chromium.
"$here/scripts/screenshot-report.sh"
