#!/usr/bin/env bash
# Analysis benchmark: the XML logs of the 1 M-line and 5 M-line generated
# logs (both cached in bench/data/), each read by `corvantis analyze` (the
# stream), by `--visitor` for the last visitor, by the DOM reference, by a
# bare pugixml load-and-walk, and by the other streaming parsers considered
# (libxml2's xmlTextReader, expat when built with it), side by side in one run. Each row is the median wall time of RUNS runs (default
# 5) and the largest peak RSS among them. Run from anywhere; BUILD_DIR picks
# the build (default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
runs="${RUNS:-5}"
data="$here/bench/data"
mkdir -p "$data"
exe="$build/corvantis"
genlog="$build/bench/corvantis-genlog"
walk="$build/bench/xml_walk"
for tool in "$exe" "$genlog" "$walk"; do
  [ -x "$tool" ] || { echo "build first: $tool missing" >&2; exit 1; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

make_xml() {  # name lines hosts seed -> the XML log, made once
  local log="$data/$1.log" xml="$data/$1.xml"
  if [ ! -s "$log" ]; then
    echo "generating $log ($2 lines, $3 hosts)" >&2
    "$genlog" --lines "$2" --hosts "$3" --seed "$4" --out "$log.tmp"
    mv "$log.tmp" "$log"
  fi
  if [ ! -s "$xml" ] || [ "$xml" -ot "$log" ]; then
    echo "converting $log" >&2
    SOURCE_DATE_EPOCH=0 "$exe" convert --quiet "$log" "$xml"
  fi
  echo "$xml"
}

# measure LABEL XML CMD...: median wall time and largest peak RSS of $runs runs.
measure() {
  local label="$1" xml="$2"
  shift 2
  : >"$scratch/walls"
  local peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$scratch/time" "$@" >/dev/null 2>"$scratch/err" || {
      echo "$label failed:" >&2
      cat "$scratch/err" >&2
      return 0
    }
    read -r wall rss <"$scratch/time"
    echo "$wall" >>"$scratch/walls"
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  local median
  median="$(sort -n "$scratch/walls" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
  echo "$median" >"$scratch/last"
  printf "%-36s %8s %8s %9s %10s\n" "$label" \
    "$(awk -v b="$(stat -L -c %s "$xml")" 'BEGIN { printf "%.1f", b / 1e6 }')" "$median" \
    "$(awk -v r="$peak" 'BEGIN { printf "%.1f", r / 1024 }')" "${ratio:-}"
}

xml1="$(make_xml 1m 1000000 20000 1)"
xml5="$(make_xml 5m 5000000 200000 5)"

printf "%-36s %8s %8s %9s %10s\n" "run (median of $runs)" "XML MB" "wall s" "peak MiB" "/ pugixml"
for xml in "$xml1" "$xml5"; do
  name="$(basename "$xml" .xml)"
  last="$("$walk" stream "$xml" | awk '{ print $NF }')"
  ratio="" measure "$name: pugixml load-and-walk" "$xml" "$walk" pugixml "$xml"
  floor="$(cat "$scratch/last")"
  for row in "corvantis analyze|$exe analyze --format=json $xml" \
             "corvantis analyze --visitor=LAST|$exe analyze --visitor=$last $xml" \
             "DOM reference (CXmlCursor)|$walk dom $xml" \
             "libxml2 xmlTextReader rows|$walk reader $xml" \
             "expat rows|$walk expat $xml"; do
    label="${row%%|*}"
    command="${row#*|}"
    # Time first, then the ratio to the pugixml floor of the same run.
    ratio="" measure "$name: $label" "$xml" $command >"$scratch/line" || true
    [ -s "$scratch/line" ] || continue
    ratio="$(awk -v t="$(cat "$scratch/last")" -v f="$floor" 'BEGIN { if (f > 0) printf "%.2fx", t / f }')"
    sed "s/ *\$/ $(printf '%10s' "$ratio")/" "$scratch/line"
  done
done
