#!/usr/bin/env bash
# Report benchmark: the XML log of the 1 M-line generated log (cached in
# bench/data/, the same as bench_analysis.sh's) read by `corvantis analyze`
# and by `corvantis report`, side by side: each of RUNS rounds (default 7)
# runs one and then the other, so that both meet the same load. Prints the
# median wall time and CPU time of each, the largest peak RSS, the report's
# size, and the ratio report / analyze of the medians and the median of the
# rounds' ratios (the goal is at most 1.5). BUILD_DIR picks the build
# (default build/); XML=FILE measures another XML log.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
runs="${RUNS:-7}"
data="$here/bench/data"
exe="$build/corvantis"
genlog="$build/bench/corvantis-genlog"
for tool in "$exe" "$genlog"; do
  [ -x "$tool" ] || { echo "build first: $tool missing" >&2; exit 1; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

xml="${XML:-$data/1m.xml}"
if [ -z "${XML:-}" ]; then
  mkdir -p "$data"
  if [ ! -s "$data/1m.log" ]; then
    echo "generating $data/1m.log" >&2
    "$genlog" --lines 1000000 --hosts 20000 --seed 1 --out "$data/1m.log.tmp"
    mv "$data/1m.log.tmp" "$data/1m.log"
  fi
  if [ ! -s "$xml" ] || [ "$xml" -ot "$data/1m.log" ]; then
    echo "converting $data/1m.log" >&2
    SOURCE_DATE_EPOCH=0 "$exe" convert --quiet "$data/1m.log" "$xml"
  fi
fi

# once NAME CMD...: one timed run, appending "wall cpu rss" to $scratch/NAME.
once() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "$@" >/dev/null 2>"$scratch/err" || {
    echo "$name failed:" >&2
    cat "$scratch/err" >&2
    exit 1
  }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$scratch/time" >>"$scratch/$name"
}

median() {  # column of $scratch/NAME
  awk -v c="$2" '{ print $c }' "$scratch/$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

for _ in $(seq "$runs"); do
  once analyze "$exe" analyze --format=json "$xml"
  once report "$exe" report -o "$scratch/report.html" "$xml"
done

printf "%-10s %8s %8s %9s   (median of %s rounds, %s MB of XML)\n" "run" "wall s" "cpu s" "peak MiB" "$runs" \
  "$(awk -v b="$(stat -L -c %s "$xml")" 'BEGIN { printf "%.1f", b / 1e6 }')"
for name in analyze report; do
  printf "%-10s %8s %8s %9s\n" "$name" "$(median "$name" 1)" "$(median "$name" 2)" \
    "$(awk '$3 > m { m = $3 } END { printf "%.1f", m / 1024 }' "$scratch/$name")"
done
paste "$scratch/report" "$scratch/analyze" | awk '{ if ($4 > 0) print $1 / $4 }' >"$scratch/ratios"
printf "report / analyze: %.2fx (medians), %.2fx (median of the rounds' ratios); report %s KB\n" \
  "$(awk -v r="$(median report 1)" -v a="$(median analyze 1)" 'BEGIN { print (a > 0 ? r / a : 0) }')" \
  "$(sort -n "$scratch/ratios" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
  "$(awk -v b="$(stat -c %s "$scratch/report.html")" 'BEGIN { printf "%.1f", b / 1024 }')"
