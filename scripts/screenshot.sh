#!/usr/bin/env bash
# Builds, then converts and analyses samples/access.log in the window on a
# private Xvfb display and saves the window's picture as docs/screenshot.png.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --all
BUILD_DIR="$here/build" BUILD_TARGET=corvantis_screenshot "$here/scripts/build.sh" \
  -DCORVANTIS_GUI=ON -DCORVANTIS_TESTS=ON
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/docs"
# Short relative names in the picture, not the paths of this machine.
cp "$here/samples/access.log" "$work/access.log"
(cd "$work" && GSETTINGS_BACKEND=memory xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$here/build/tests/app/corvantis_screenshot" access.log access.xml "$here/docs/screenshot.png")
echo "saved $here/docs/screenshot.png" >&2
