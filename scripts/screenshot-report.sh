#!/usr/bin/env bash
# Renders the HTML reports of samples/access.log and of the benchmarks' 1 M-line
# log (generated once into bench/data/) with headless Chromium: the sample's
# page as docs/report.png, the 1 M-line log's as docs/report-1m.png and, at a
# phone's width, docs/report-phone.png. Each picture is one screen of the
# page's top; PAGE_HEIGHT=N renders N pixels instead (the whole page, to look
# it over). Run by scripts/screenshot.sh; runs alone as well.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" --all
[ -x "$build/corvantis" ] && [ -x "$build/bench/corvantis-genlog" ] ||
  BUILD_DIR="$build" "$here/scripts/build.sh" -DCORVANTIS_BENCH=ON
cmake --build "$build" -j"$(nproc)" --target corvantis corvantis-genlog
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/docs"

# shot PAGE PNG WIDTH HEIGHT [SCALE]: the page as the browser draws it. A
# profile of its own and no background traffic: nothing but the file loads.
shot() {
  rm -rf "$work/profile"
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --hide-scrollbars --force-device-scale-factor="${5:-1}" \
    --window-size="$3,$4" --screenshot="$2" "file://$1" 2>"$work/chromium.err" ||
    { cat "$work/chromium.err" >&2; exit 1; }
  echo "saved $2" >&2
}

# Short relative names in the pages, not the paths of this machine; a fixed
# creation time, so that the pictures change only when the page does.
cp "$here/samples/access.log" "$work/access.log"
(cd "$work" && SOURCE_DATE_EPOCH=1773481200 "$build/corvantis" convert -q access.log access.xml &&
  "$build/corvantis" report -o access.html access.xml)
shot "$work/access.html" "$here/docs/report.png" 1100 "${PAGE_HEIGHT:-1500}"

data="$here/bench/data"
mkdir -p "$data"
if [ ! -s "$data/1m.log" ]; then  # the same log as bench/bench_convert.sh
  "$build/bench/corvantis-genlog" --lines 1000000 --hosts 20000 --seed 1 --out "$data/1m.log.tmp"
  mv "$data/1m.log.tmp" "$data/1m.log"
fi
[ -s "$data/1m.xml" ] || SOURCE_DATE_EPOCH=0 "$build/corvantis" convert -q "$data/1m.log" "$data/1m.xml"
(cd "$data" && "$build/corvantis" report -o "$work/1m.html" 1m.xml)
shot "$work/1m.html" "$here/docs/report-1m.png" 1100 "${PAGE_HEIGHT:-1700}"
shot "$work/1m.html" "$here/docs/report-phone.png" 390 "${PAGE_HEIGHT:-1300}" 2
