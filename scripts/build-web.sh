#!/bin/sh
# Assembles the web root build/web from web/ and the pinned browser
# libraries in node_modules (the ES module builds of Preact, its hooks and
# htm; no bundler, nothing fetched at run time), and services.json and
# progress-keys.json, the service table and the progress record's key names
# as the pages read them, printed by SERVICES (the built sfy-services), and
# shell-files.json, the list of the root's files that the service worker keeps.
# Run after npm ci and the build of the programs.
# usage: build-web.sh [OUT [SERVICES]]   (default build/web, build/bin/sfy-services)
set -eu
cd "$(dirname "$0")/.."
OUT=${1:-build/web}
SERVICES=${2:-build/bin/sfy-services}
if [ ! -x "$SERVICES" ]; then
  echo "missing $SERVICES: build the programs first (./scripts/build.sh)" >&2
  exit 1
fi
for lib in node_modules/preact/dist/preact.mjs node_modules/preact/hooks/dist/hooks.mjs \
           node_modules/htm/dist/htm.mjs; do
  if [ ! -f "$lib" ]; then
    echo "missing $lib: run npm ci first" >&2
    exit 1
  fi
done
rm -rf "$OUT.tmp"
mkdir -p "$OUT.tmp/lib"
cp -R web/. "$OUT.tmp/"
rm -rf "$OUT.tmp/tests"
"$SERVICES" json > "$OUT.tmp/services.json"
"$SERVICES" progress-keys > "$OUT.tmp/progress-keys.json"
cp node_modules/preact/dist/preact.mjs node_modules/htm/dist/htm.mjs "$OUT.tmp/lib/"
# The pages load modules by path (the site's script policy allows no inline
# import map), so the hooks module names its sibling file.
sed 's#from"preact"#from"./preact.mjs"#g' node_modules/preact/hooks/dist/hooks.mjs > "$OUT.tmp/lib/hooks.mjs"
if grep -q 'from"preact"' "$OUT.tmp/lib/hooks.mjs" || ! grep -q 'from"./preact.mjs"' "$OUT.tmp/lib/hooks.mjs"; then
  echo "build-web: the hooks module's import of preact was not rewritten" >&2
  exit 1
fi
cp node_modules/preact/LICENSE "$OUT.tmp/lib/preact.LICENSE"
cp node_modules/htm/LICENSE "$OUT.tmp/lib/htm.LICENSE" 2>/dev/null || true
# The files the service worker (sw.js) keeps, so that a reload while the
# appliance cannot be reached still opens the interface.
(cd "$OUT.tmp" && find . -type f ! -name sw.js ! -name '*.LICENSE' ! -name shell-files.json | sed 's#^\./#/#' | LC_ALL=C sort) |
  awk 'BEGIN { printf "[\"/\"" } { printf ",\"%s\"", $0 } END { print "]" }' > "$OUT.tmp/shell-files.json"
rm -rf "$OUT"
mv "$OUT.tmp" "$OUT"
