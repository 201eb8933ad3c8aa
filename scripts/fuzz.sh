#!/bin/sh
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of
# them, all at once, one process each, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh [SECONDS]   run every target for SECONDS (default 600)
#   scripts/fuzz.sh --runs N    run every target for N inputs (the test suite)
# Each target starts from its committed corpus in fuzz/corpus/<name>/ (and
# uses the dictionary fuzz/<name>.dict when there is one); new
# inputs go to build-fuzz/corpus/<name>/, crashes to build-fuzz/findings/, and
# the log of each target to build-fuzz/logs/<name>.log.  Exit status 0 when
# every target ran clean.
set -eu
cd "$(dirname "$0")/.."
limit="-max_total_time=${1:-600}"
if [ "${1:-}" = "--runs" ]; then limit="-runs=${2:?runs count}"; fi

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang is not installed" >&2
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFY_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/findings build-fuzz/logs
pids=""
for dir in fuzz/corpus/*/; do
  name=$(basename "$dir")
  target="build-fuzz/bin/${name}_fuzz"
  [ -x "$target" ] || { echo "fuzz.sh: no target for corpus $name" >&2; exit 1; }
  mkdir -p "build-fuzz/corpus/$name"
  dict=""
  if [ -f "fuzz/$name.dict" ]; then dict="-dict=fuzz/$name.dict"; fi
  "$target" "$limit" $dict -print_final_stats=1 -artifact_prefix="build-fuzz/findings/${name}-" \
      "build-fuzz/corpus/$name" "$dir" >"build-fuzz/logs/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
failed=0
for entry in $pids; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/$name.log" | grep -o '[0-9]*$' || true)
    echo "fuzz $name: clean, ${runs:-?} runs"
  else
    echo "fuzz $name: FAILED (see build-fuzz/logs/$name.log)" >&2
    tail -n 40 "build-fuzz/logs/$name.log" >&2
    failed=1
  fi
done
exit $failed
