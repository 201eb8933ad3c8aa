#!/bin/sh
# Installs what the project needs to build and test: Debian packages and the
# npm packages.  Safe to run again; it installs only what is missing.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="cmake g++ make pkg-config libjson-c-dev libsqlite3-dev uuid-dev libssl-dev \
libgtest-dev libgmock-dev libbenchmark-dev rclone sqlite3 tzdata \
lighttpd lighttpd-mod-openssl lighttpd-mod-deflate libpam0g-dev openssl curl passwd \
clang libclang-rt-14-dev libfuzzer-14-dev chromium fonts-wqy-microhei \
libcurl4-openssl-dev python3-aiosmtpd clang-format prometheus"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if ! command -v npm >/dev/null 2>&1; then
  missing="$missing nodejs npm"
fi
if [ -n "$missing" ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi

# From npm (package-lock.json): the browser libraries of the web interface,
# the local S3-compatible server of the main job and the tests, and
# Playwright, which drives Debian's chromium (its own browser download is
# never used).
if [ -f package-lock.json ] && { [ ! -x node_modules/.bin/s3rver ] || [ ! -x node_modules/.bin/playwright ] \
    || [ ! -f node_modules/preact/package.json ] || [ ! -f node_modules/htm/package.json ]; }; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
