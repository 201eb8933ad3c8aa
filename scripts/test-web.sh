#!/bin/sh
# The browser tests of the web interface (Playwright driving Debian's
# chromium) against scripts/serve.sh, the programs of build/bin, rclone and
# s3rver.  Build first (./scripts/build.sh).  Arguments go to Playwright,
# for example a test file or --grep TEXT.  Screenshots of every page land in
# build/web-screenshots.
set -eu
cd "$(dirname "$0")/.."
unset AWS_CA_BUNDLE || true
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
[ -x build/bin/sfy-web ] && [ -f build/web/index.html ] || { echo "test-web: build first (./scripts/build.sh)" >&2; exit 1; }
[ -x /usr/bin/chromium ] || [ -n "${SFY_CHROMIUM:-}" ] || { echo "test-web: chromium is missing (./scripts/install-deps.sh)" >&2; exit 1; }
exec node_modules/.bin/playwright test "$@"
