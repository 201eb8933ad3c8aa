#!/bin/sh
# The web interface to try out, in a private root: a local S3-compatible
# server (s3rver) on loopback stands in for the cloud, two shared folders with
# a few files, and the web server on 127.0.0.1:${SFY_HTTP_PORT:-8080}.  Prints
# a one-time login link and the cloud account to type into the task wizard,
# then serves until Ctrl-C, when it stops everything and removes the root.
# Build first (./scripts/main.sh or install-deps.sh and build.sh).
set -eu
cd "$(dirname "$0")/.."
TOP=$PWD
BIN=${SFY_BIN_DIR:-$TOP/build/bin}
S3RVER=$TOP/node_modules/.bin/s3rver
for need in "$BIN/sfy-cgi" "$BIN/sfy-web" "$BIN/sfy-admin" "$S3RVER" "$TOP/build/web/index.html"; do
  if [ ! -e "$need" ]; then
    echo "missing $need: run ./scripts/main.sh (or install-deps.sh and build.sh) first" >&2
    exit 1
  fi
done
RCLONE=$(command -v rclone) || { echo "rclone is not installed" >&2; exit 1; }
PORT=${SFY_HTTP_PORT:-8080}

ROOT=$(mktemp -d /tmp/skyferry-web-demo.XXXXXX)
export SFY_ROOT="$ROOT"
unset AWS_CA_BUNDLE || true
S3PID="" WEBPID=""
cleanup() {
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}; pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    [ "$pid" = "$WEBPID" ] && continue
    if { tr '\0' '\n' < "$environ"; } 2>/dev/null | grep -qx "SFY_ROOT=$ROOT"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  for p in $WEBPID $S3PID; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$ROOT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$ROOT/usr/local/Modbay/skyFerry/bin" "$ROOT/volume1/Documents/reports" "$ROOT/volume1/Restore" "$ROOT/s3"
ln -s "$RCLONE" "$ROOT/usr/local/Modbay/skyFerry/bin/rclone"
echo "quarterly figures" > "$ROOT/volume1/Documents/reports/q3.txt"
echo "meeting notes" > "$ROOT/volume1/Documents/notes.txt"
head -c 20971520 /dev/urandom > "$ROOT/volume1/Documents/video.bin"

"$S3RVER" -d "$ROOT/s3" -a 127.0.0.1 -p 0 --configure-bucket backups </dev/null >"$ROOT/s3rver.log" 2>&1 &
S3PID=$!
S3PORT=""
for _ in $(seq 1 100); do
  S3PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$ROOT/s3rver.log" | head -n 1)
  [ -n "$S3PORT" ] && break
  sleep 0.1
done
[ -n "$S3PORT" ] || { echo "s3rver did not start:" >&2; cat "$ROOT/s3rver.log" >&2; exit 1; }

SFY_HTTP_PORT=$PORT ./scripts/serve.sh >"$ROOT/serve.log" 2>&1 &
WEBPID=$!
URL=""
for _ in $(seq 1 100); do
  URL=$(sed -n 's/^listening on \(http[^ ]*\)$/\1/p' "$ROOT/serve.log" | head -n 1)
  [ -n "$URL" ] && break
  kill -0 "$WEBPID" 2>/dev/null || break
  sleep 0.1
done
[ -n "$URL" ] || { echo "the web server did not start:" >&2; cat "$ROOT/serve.log" >&2; exit 1; }
TOKEN=$("$BIN/sfy-admin" session-new admin 3600)

cat <<TEXT
The web interface of a private appliance in $ROOT

  Open:  ${URL}adopt.html#token=$TOKEN
         (a one-time login link, valid for an hour)

  Cloud account for the task wizard (service JD Cloud):
    Endpoint    http://127.0.0.1:$S3PORT
    Access key  S3RVER
    Secret key  S3RVER
    Bucket      backups
  Shared folders: /Documents (three files), /Restore (empty)

Press Ctrl-C to stop; everything is removed then.
TEXT
wait "$WEBPID"
