#!/usr/bin/env bash
# End-to-end conversion benchmark: generates two logs (cached in bench/data/),
# converts each through the command line, and prints wall time, MB/s of
# source, peak RSS and its ratio to the XML written, next to the peers that are
# installed (cat and wc -l as the floor), then the analysis of the 1 M-line
# XML log. Run from anywhere; BUILD_DIR picks the build (default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
data="$here/bench/data"
mkdir -p "$data"
exe="$build/corvantis"
genlog="$(find "$build" -type f -name corvantis-genlog -perm -u+x | head -n 1)"
[ -x "$exe" ] || { echo "build first: $exe missing" >&2; exit 1; }
[ -n "$genlog" ] || { echo "build first: corvantis-genlog missing under $build" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

make_log() {  # name lines hosts seed
  local file="$data/$1.log"
  if [ ! -s "$file" ]; then
    echo "generating $file ($2 lines, $3 hosts)" >&2
    "$genlog" --lines "$2" --hosts "$3" --seed "$4" --out "$file.tmp"
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

# measure LABEL SOURCE XML CMD...: one table row from /usr/bin/time.
measure() {
  local label="$1" source="$2" xml="$3"
  shift 3
  /usr/bin/time -f "%e %M" -o "$scratch/time" "$@" >/dev/null 2>"$scratch/err" || {
    echo "$label failed:" >&2
    cat "$scratch/err" >&2
    return 0
  }
  read -r wall rss <"$scratch/time"
  local src_mb xml_mb ratio rate
  src_mb=$(awk -v b="$(stat -L -c %s "$source")" 'BEGIN { printf "%.1f", b / 1e6 }')
  rate=$(awk -v b="$(stat -L -c %s "$source")" -v t="$wall" 'BEGIN { if (t > 0) printf "%.0f", b / 1e6 / t; else print "-" }')
  if [ -n "$xml" ] && [ -s "$xml" ]; then
    xml_mb=$(awk -v b="$(stat -L -c %s "$xml")" 'BEGIN { printf "%.1f", b / 1e6 }')
    ratio=$(awk -v r="$rss" -v b="$(stat -L -c %s "$xml")" 'BEGIN { printf "%.2f", r * 1024 / b }')
  else
    xml_mb="-"
    ratio="-"
  fi
  printf "%-34s %9s %7s %8s %9s %9s %8s\n" "$label" "$src_mb" "$wall" "$rate" \
    "$(awk -v r="$rss" 'BEGIN { printf "%.0f", r / 1024 }')" "$xml_mb" "$ratio"
}

header() {
  printf "%-34s %9s %7s %8s %9s %9s %8s\n" "run" "source MB" "wall s" "MB/s" "peak MB" "XML MB" "RSS/XML"
}

log1="$(make_log 1m 1000000 20000 1)"
log5="$(make_log 5m 5000000 200000 5)"

header
for log in "$log1" "$log5"; do
  name="$(basename "$log" .log)"
  measure "$name: cat" "$log" "" cat "$log"
  measure "$name: wc -l" "$log" "" wc -l "$log"
  measure "$name: corvantis convert" "$log" "$scratch/$name.xml" \
    env SOURCE_DATE_EPOCH=0 "$exe" convert --quiet "$log" "$scratch/$name.xml"
  if command -v goaccess >/dev/null; then
    measure "$name: goaccess (html report)" "$log" "" \
      goaccess "$log" --log-format=COMBINED --no-global-config -o "$scratch/goaccess.html"
  fi
  if command -v webalizer >/dev/null; then
    mkdir -p "$scratch/webalizer"
    measure "$name: webalizer" "$log" "" \
      webalizer -Q -p -n bench -o "$scratch/webalizer" -F clf "$log"
    rm -rf "$scratch/webalizer"
  fi
  if [ "$name" = 1m ]; then
    cp "$scratch/$name.xml" "$data/1m.xml"
  fi
  rm -f "$scratch/$name.xml"
done

echo
printf "%-34s %9s %7s %8s %9s\n" "analysis" "XML MB" "wall s" "MB/s" "peak MB"
/usr/bin/time -f "%e %M" -o "$scratch/time" "$exe" analyze --format=tsv "$data/1m.xml" >/dev/null
read -r wall rss <"$scratch/time"
printf "%-34s %9s %7s %8s %9s\n" "1m: corvantis analyze --format=tsv" \
  "$(awk -v b="$(stat -L -c %s "$data/1m.xml")" 'BEGIN { printf "%.1f", b / 1e6 }')" "$wall" \
  "$(awk -v b="$(stat -L -c %s "$data/1m.xml")" -v t="$wall" 'BEGIN { if (t > 0) printf "%.0f", b / 1e6 / t; else print "-" }')" \
  "$(awk -v r="$rss" 'BEGIN { printf "%.0f", r / 1024 }')"
