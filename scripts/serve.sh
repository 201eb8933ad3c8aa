#!/bin/sh
# Serves the root prefix SFY_ROOT (required) with lighttpd in the foreground:
# the web interface (build/web) at / and the front ends of build/bin at
# /cgi-bin/.  Port SFY_HTTP_PORT (default 8080) on 127.0.0.1; SFY_HTTP_ADDRESS
# names another address, which is then served over HTTPS only (see
# web-site.sh for the certificate).  SFY_BIN_DIR and SFY_WEB_DIR name other
# program and web folders.  Prints "listening on URL" once the port answers;
# on SIGTERM or SIGINT it stops the server and removes its site folder.
# It installs nothing: run the set-up first (see the README).
# With --link [USER] it then prints a fresh one-time login link for USER
# (default admin), valid for an hour, made by the root's own sfy-admin.
#
#   usage: serve.sh [--link [USER]]
set -eu
cd "$(dirname "$0")/.."
TOP=$PWD
LINK_USER=""
case "${1:-}" in
  "") ;;
  --link) LINK_USER=${2:-admin} ;;
  *) echo "usage: serve.sh [--link [USER]]" >&2; exit 2 ;;
esac
case "$LINK_USER" in
  *[!A-Za-z0-9._-]*) echo "serve: a user name holds letters, digits, '.', '_' and '-' only" >&2; exit 2 ;;
esac
if [ -z "${SFY_ROOT:-}" ]; then
  echo "serve: set SFY_ROOT to the root prefix to serve" >&2
  exit 2
fi
PORT=${SFY_HTTP_PORT:-8080}
ADDRESS=${SFY_HTTP_ADDRESS:-127.0.0.1}
BIN=${SFY_BIN_DIR:-$TOP/build/bin}
WEB=${SFY_WEB_DIR:-$TOP/build/web}
case "$BIN" in /*) ;; *) BIN=$TOP/$BIN ;; esac
case "$WEB" in /*) ;; *) WEB=$TOP/$WEB ;; esac
LIGHTTPD=$(command -v lighttpd || echo /usr/sbin/lighttpd)
[ -x "$LIGHTTPD" ] || { echo "serve: lighttpd is not installed (./scripts/install-deps.sh)" >&2; exit 1; }

SITE=$(mktemp -d /tmp/skyferry-site.XXXXXX)
LPID=""
stop() {
  if [ -n "$LPID" ]; then
    kill "$LPID" 2>/dev/null || true
    wait "$LPID" 2>/dev/null || true
    LPID=""
  fi
  rm -rf "$SITE"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

URL=$(./scripts/web-site.sh "$SITE" "$BIN" "$WEB" "$ADDRESS" "$PORT")
"$LIGHTTPD" -tt -f "$SITE/lighttpd.conf" >/dev/null || { echo "serve: lighttpd refused the site" >&2; exit 1; }
"$LIGHTTPD" -D -f "$SITE/lighttpd.conf" </dev/null &
LPID=$!

# Ready when the port answers any HTTP request.
i=0
until curl -s -k -o /dev/null --max-time 2 "$URL"; do
  if ! kill -0 "$LPID" 2>/dev/null; then
    echo "serve: lighttpd ended at start:" >&2
    cat "$SITE/log/lighttpd-error.log" >&2 2>/dev/null || true
    LPID=""
    exit 1
  fi
  i=$((i + 1))
  if [ "$i" -ge 100 ]; then
    echo "serve: port $PORT does not answer" >&2
    exit 1
  fi
  sleep 0.1
done
echo "listening on $URL"
if [ -n "$LINK_USER" ]; then
  # The token goes in the fragment, which the browser never sends.
  LINK_TOKEN=$("$BIN/sfy-admin" session-new "$LINK_USER" 3600) || { echo "serve: no login link could be made" >&2; exit 1; }
  echo "login link (works once, within an hour): ${URL}adopt.html#token=$LINK_TOKEN"
fi
# wait returns early when a trapped signal arrives; the traps end the rest.
wait "$LPID" || true
LPID=""
