#!/usr/bin/env bash
# End-to-end conversion benchmark. Generates two logs (cached in bench/data/):
# 1 M lines over 20 k hosts and 5 M lines over 200 k hosts, and converts each
# through the command line in memory and with --max-memory=128M, next to the
# peers that are installed (wc -l as the floor; the web log analysers
# webalizer and goaccess, which the benchmark alone needs:
# `apt-get install webalizer goaccess`). With BEFORE=/path/to/corvantis an
# older build runs side by side too. Each log is also read through the
# combined format string (--log-format='%h %l %u %t ...'), the compiled
# format program instead of the default combined reader: the same XML log,
# its time beside the default's.
#
# Every command runs RUNS times (default 3), the commands taking turns, and
# the table shows the medians: wall time, MB/s of source, peak RSS, the XML
# written and RSS / XML, and the time relative to the in-memory conversion.
# Run from anywhere; BUILD_DIR picks the build (default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
runs="${RUNS:-3}"
data="$here/bench/data"
mkdir -p "$data"
exe="$build/corvantis"
genlog="$(find "$build" -type f -name corvantis-genlog -perm -u+x | head -n 1)"
[ -x "$exe" ] || { echo "build first: $exe missing" >&2; exit 1; }
[ -n "$genlog" ] || { echo "build first: corvantis-genlog missing under $build" >&2; exit 1; }
# The XML logs are large: scratch space next to the data, not in a tmpfs.
scratch="$(mktemp -d "$data/run.XXXXXX")"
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

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One round: each command once; their times go to $scratch/LABEL.times.
labels=()
commands=()
xmls=()
add() {  # label xml-or-empty command...
  labels+=("$1")
  xmls+=("$2")
  shift 2
  commands+=("$(printf '%q ' "$@")")
}

run_round() {
  local i
  for i in "${!labels[@]}"; do
    rm -f "${xmls[$i]:-/nonexistent}"
    if ! /usr/bin/time -f "%e %M" -o "$scratch/time" bash -c "${commands[$i]} >/dev/null 2>$scratch/err"; then
      echo "${labels[$i]} failed:" >&2
      cat "$scratch/err" >&2
      continue
    fi
    cat "$scratch/time" >>"$scratch/$i.times"
    if [ -n "${xmls[$i]}" ] && [ -s "${xmls[$i]}" ]; then stat -L -c %s "${xmls[$i]}" >"$scratch/$i.xmlsize"; fi
  done
}

report() {  # source reference-label-index
  local source="$1" base="$2" src_bytes i wall rss base_wall xml_bytes
  src_bytes=$(stat -L -c %s "$source")
  base_wall=$(awk '{ print $1 }' "$scratch/$base.times" | median)
  for i in "${!labels[@]}"; do
    [ -s "$scratch/$i.times" ] || continue
    wall=$(awk '{ print $1 }' "$scratch/$i.times" | median)
    rss=$(awk '{ print $2 }' "$scratch/$i.times" | median)
    xml_bytes=$(cat "$scratch/$i.xmlsize" 2>/dev/null || echo 0)
    awk -v label="${labels[$i]}" -v src="$src_bytes" -v t="$wall" -v rss="$rss" -v xml="$xml_bytes" \
      -v base="$base_wall" 'BEGIN {
        printf "%-38s %8.1f %7.2f %7.0f %8.0f %8s %7s %6.2fx\n", label, src / 1e6, t, (t > 0 ? src / 1e6 / t : 0),
          rss / 1024, (xml > 0 ? sprintf("%.1f", xml / 1e6) : "-"),
          (xml > 0 ? sprintf("%.2f", rss * 1024 / xml) : "-"), (base > 0 ? t / base : 0) }'
  done
}

combined_string='%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i"'
log1="$(make_log 1m 1000000 20000 1)"
log5="$(make_log 5m 5000000 200000 5)"

printf "%-38s %8s %7s %7s %8s %8s %7s %7s\n" "run (median of $runs)" "src MB" "wall s" "MB/s" "peak MB" \
  "XML MB" "RSS/XML" "time"
for log in "$log1" "$log5"; do
  name="$(basename "$log" .log)"
  labels=()
  commands=()
  xmls=()
  rm -f "$scratch"/*.times "$scratch"/*.xmlsize
  add "$name: corvantis convert" "$scratch/$name.xml" \
    env SOURCE_DATE_EPOCH=0 "$exe" convert --quiet "$log" "$scratch/$name.xml"
  add "$name: corvantis convert --max-memory=128M" "$scratch/$name-128m.xml" \
    env SOURCE_DATE_EPOCH=0 "$exe" convert --quiet --max-memory=128M "$log" "$scratch/$name-128m.xml"
  add "$name: corvantis convert --log-format=STRING" "$scratch/$name-string.xml" \
    env SOURCE_DATE_EPOCH=0 "$exe" convert --quiet --log-format="$combined_string" "$log" "$scratch/$name-string.xml"
  if [ -n "${BEFORE:-}" ]; then
    add "$name: before (${BEFORE##*/})" "$scratch/$name-before.xml" \
      env SOURCE_DATE_EPOCH=0 "$BEFORE" convert --quiet "$log" "$scratch/$name-before.xml"
  fi
  add "$name: wc -l" "" wc -l "$log"
  if command -v goaccess >/dev/null; then
    add "$name: goaccess (html report)" "" \
      goaccess "$log" --log-format=COMBINED --no-global-config -o "$scratch/goaccess.html"
  fi
  if command -v webalizer >/dev/null; then
    mkdir -p "$scratch/webalizer"
    add "$name: webalizer" "" webalizer -Q -p -n bench -o "$scratch/webalizer" -F clf "$log"
  fi
  for round in $(seq "$runs"); do run_round; done
  if ! cmp -s "$scratch/$name.xml" "$scratch/$name-128m.xml"; then
    echo "$name: the XML written with --max-memory=128M differs" >&2
    exit 1
  fi
  if ! cmp -s "$scratch/$name.xml" "$scratch/$name-string.xml"; then
    echo "$name: the XML written through the combined format string differs" >&2
    exit 1
  fi
  report "$log" 0
  rm -f "$scratch"/*.xml
  rm -rf "$scratch/webalizer"
done
