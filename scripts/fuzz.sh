#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, default 60) from its seed corpus. Any crash, leak or
# sanitizer report fails the script: undefined behaviour stops the run
# (-fno-sanitize-recover=all in the build, halt_on_error here).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
"$here/scripts/setup.sh" --all
build="$here/build-fuzz"
CC=clang CXX=clang++ BUILD_DIR="$build" BUILD_TYPE=RelWithDebInfo "$here/scripts/build.sh" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANTIS_FUZZ=ON -DCORVANTIS_GUI=OFF -DCORVANTIS_TESTS=OFF -DCORVANTIS_BENCH=OFF
shopt -s nullglob
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  seeds="$here/tests/fuzz/seeds/${name#fuzz_}"
  work="$build/corpus-$name"
  mkdir -p "$work"
  # The conversion reads logs of any size: let its inputs reach 128 KB (a
  # seed is over 100 KB) instead of libFuzzer's default ramp of a few hundred bytes.
  extra=()
  [ "$name" = fuzz_convert ] && extra=(-max_len=131072)
  echo "fuzzing $name for ${seconds}s" >&2
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${extra[@]}" \
      "$work" ${seeds:+$([ -d "$seeds" ] && echo "$seeds")} 2>"$build/$name.log") || {
    tail -n 60 "$build/$name.log" >&2
    echo "fuzz target $name failed" >&2
    exit 1
  }
done
