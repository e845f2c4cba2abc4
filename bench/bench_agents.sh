#!/usr/bin/env bash
# User-agent classification benchmark: agents_bench classifies AGENTS
# (default 1,000,000) distinct agents, RUNS times (default 5); prints each
# run and the medians of the throughput and of the peak RSS. BUILD_DIR picks
# the build (default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
runs="${RUNS:-5}"
agents="${AGENTS:-1000000}"
exe="$build/bench/agents_bench"
[ -x "$exe" ] || { echo "build first: $exe missing" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for run in $(seq "$runs"); do
  "$exe" --agents="$agents" | tee "$scratch/run$run"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median over $runs runs of $agents distinct agents:"
echo "  agents/s (wall): $(sed -n 's/^distinct: .*: \([0-9]*\) agents\/s, .*/\1/p' "$scratch"/run* | median)"
echo "  agents/s (CPU):  $(sed -n 's/^distinct: .*, \([0-9]*\) agents\/s by CPU/\1/p' "$scratch"/run* | median)"
echo "  peak RSS (MB):   $(sed -n 's/^memory: peak RSS \([0-9.]*\) MB.*/\1/p' "$scratch"/run* | median)"
