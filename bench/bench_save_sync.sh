#!/usr/bin/env bash
# The cost of flushing a save to the disk (fsync of the temporary file before
# the rename, of the folder after it): the 1 M-line log converted RUNS times
# (default 5) with the flushes and, side by side, with fsync made a no-op
# through a small preloaded library. Prints each pair and the medians.
# Run from anywhere; BUILD_DIR picks the build (default build/), OUT_DIR the
# folder written to (default a fresh one under bench/data, on the disk).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
runs="${RUNS:-5}"
data="$here/bench/data"
mkdir -p "$data"
exe="$build/corvantis"
genlog="$(find "$build" -type f -name corvantis-genlog -perm -u+x | head -n 1)"
[ -x "$exe" ] && [ -n "$genlog" ] || { echo "build first" >&2; exit 1; }
log="$data/1m.log"
[ -s "$log" ] || { "$genlog" --lines 1000000 --hosts 20000 --seed 1 --out "$log.tmp" && mv "$log.tmp" "$log"; }
out="${OUT_DIR:-$(mktemp -d "$data/sync.XXXXXX")}"
shim="$(mktemp -d)"
trap 'rm -rf "$shim" "$out"' EXIT
printf 'int fsync(int fd) { (void)fd; return 0; }\n' >"$shim/nofsync.c"
cc -shared -fPIC -O2 -o "$shim/nofsync.so" "$shim/nofsync.c"

"$exe" convert -q "$log" "$out/out.xml"  # warm the cache; the output exists from now on
with=() without=()
for i in $(seq "$runs"); do
  sync
  /usr/bin/time -f %e -o "$shim/t" env LD_PRELOAD="$shim/nofsync.so" "$exe" convert -q "$log" "$out/out.xml"
  without+=("$(cat "$shim/t")")
  sync
  /usr/bin/time -f %e -o "$shim/t" "$exe" convert -q "$log" "$out/out.xml"
  with+=("$(cat "$shim/t")")
  echo "run $i: without fsync ${without[-1]} s, with fsync ${with[-1]} s"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mw="$(median "${with[@]}")" mo="$(median "${without[@]}")"
echo "median of $runs: without fsync $mo s, with fsync $mw s, cost $(awk -v a="$mw" -v b="$mo" 'BEGIN { printf "%+.2f s (%+.1f%%)", a - b, 100 * (a - b) / b }')"
echo "XML written: $(stat -c %s "$out/out.xml") bytes"
