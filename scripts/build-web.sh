#!/bin/sh
# Assembles the web root build/web from web/ and the pinned browser
# libraries in node_modules (the ES module builds of Preact, its hooks and
# htm; no bundler, nothing fetched at run time).  Run after npm ci.
set -eu
cd "$(dirname "$0")/.."
OUT=${1:-build/web}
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
cp node_modules/preact/dist/preact.mjs node_modules/preact/hooks/dist/hooks.mjs \
   node_modules/htm/dist/htm.mjs "$OUT.tmp/lib/"
cp node_modules/preact/LICENSE "$OUT.tmp/lib/preact.LICENSE"
cp node_modules/htm/LICENSE "$OUT.tmp/lib/htm.LICENSE" 2>/dev/null || true
rm -rf "$OUT"
mv "$OUT.tmp" "$OUT"
