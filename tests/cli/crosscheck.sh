#!/bin/sh
# Checks a conversion against a count made without the project's code: awk
# reads the generated combined log itself and sums pages, bytes, visits (runs
# of consecutive lines of one host) and KB (per line, bytes / 1024 truncated)
# per host in order of first appearance; the result must equal what
# `corvantis analyze` reports for the converted log (totals and the number of
# distinct visitors from the table format, rows from --format=tsv). Then the
# same requests written as other servers write them (vhost_combined, nginx's
# empty users, users with blanks or brackets), and the combined log read
# through its format string, must give the very same XML log.
# Usage: crosscheck.sh CORVANTIS GENLOG WORKDIR
set -eu
exe="$1" genlog="$2" work="$3"
mkdir -p "$work"
log="$work/crosscheck.log"
"$genlog" --lines 30000 --hosts 700 --seed 11 --out "$log"
SOURCE_DATE_EPOCH=0 "$exe" convert --quiet "$log" "$work/crosscheck.xml"
"$exe" analyze "$work/crosscheck.xml" | awk -v OFS='\t' '
  NR <= 3 { total[NR] = $3 }
  NR == 1 { distinct = substr($4, 2) }
  END { print "totals", total[1], total[2], total[3], distinct }' >"$work/corvantis.tsv"
"$exe" analyze --format=tsv "$work/crosscheck.xml" | awk -F '\t' -v OFS='\t' '
  NR > 1 { print $1, $2, $3, $4 }' >>"$work/corvantis.tsv"

awk -F '"' -v OFS='\t' '
  {
    head = index($0, "]") ? substr($0, 1, index($0, "]") - 1) : ""
    # Accepted lines have a host, two more fields and then the bracket.
    if (head !~ /^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]*\[[ \t]*[^ \t]/) next
    split(head, words, " ")
    host = words[1]
    n = split($3, numbers, " ")
    b = (n >= 2 && numbers[2] ~ /^[-+]?[0-9]+$/) ? numbers[2] + 0 : 0
    if (!(host in pages)) order[++hosts] = host
    pages[host]++
    bytes[host] += b
    kb += int((b < 0 ? -b : b) / 1024)
    if (host != previous) { visits[host]++; total_visits++ }
    previous = host
    total_pages++
  }
  END {
    printf "totals\t%.0f\t%.0f\t%.0f\t%d\n", total_visits, total_pages, kb, hosts
    for (i = 1; i <= hosts; i++) {
      h = order[i]
      printf "%s\t%.0f\t%.0f\t%.0f\n", h, visits[h], pages[h], bytes[h]
    }
  }' "$log" >"$work/awk.tsv"

lines=$(wc -l <"$work/awk.tsv")
if [ "$lines" -lt 100 ]; then
  echo "crosscheck: the independent count found only $lines hosts" >&2
  exit 1
fi
if ! diff -u "$work/awk.tsv" "$work/corvantis.tsv" >"$work/diff.txt"; then
  head -n 40 "$work/diff.txt" >&2
  exit 1
fi
echo "crosscheck: $((lines - 1)) hosts and the totals agree"

for shape in vhost_combined nginx-empty-user odd-users; do
  "$genlog" --lines 30000 --hosts 700 --seed 11 --shape "$shape" --out "$work/$shape.log"
  SOURCE_DATE_EPOCH=0 "$exe" convert --quiet "$work/$shape.log" "$work/$shape.xml"
  if ! cmp -s "$work/crosscheck.xml" "$work/$shape.xml"; then
    echo "crosscheck: the $shape log gives another XML log" >&2
    exit 1
  fi
done
SOURCE_DATE_EPOCH=0 "$exe" convert --quiet \
  --log-format='%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i"' "$log" "$work/format-string.xml"
if ! cmp -s "$work/crosscheck.xml" "$work/format-string.xml"; then
  echo "crosscheck: the combined format string gives another XML log" >&2
  exit 1
fi
echo "crosscheck: the other shapes and the format string give the same XML log"
