#!/bin/sh
# The whole test suite: installs what is missing, checks the sources' layout,
# banned calls and includes, builds (the build links each module against only
# the modules it may use, so a call across a module boundary fails it), runs
# every test
# (the browser tests of the web interface once),
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test a second time, then runs every fuzz target (built with
# clang, under both sanitizers) for a short fixed number of inputs.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
# rclone 1.60 refuses every S3 endpoint while AWS_CA_BUNDLE is set.
unset AWS_CA_BUNDLE || true

./scripts/check-source.sh

./scripts/build.sh
(cd build && ctest --output-on-failure -j"$jobs")
# The web interface in Debian's chromium against the real server (once).
./scripts/test-web.sh

./scripts/build.sh asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j"$jobs")

# Every fuzz target over its committed corpus plus a fixed number of new
# inputs; scripts/fuzz.sh SECONDS runs them for longer.
./scripts/fuzz.sh --runs 20000
