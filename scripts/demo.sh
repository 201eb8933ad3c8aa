#!/bin/sh
# The main job, shown in a private root: a session, then sample requests
# through sfy-webdev and sfy-cgi with their answers.
set -eu
cd "$(dirname "$0")/.."
BIN=$PWD/build/bin
ROOT=$(mktemp -d /tmp/skyferry-demo.XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
export SFY_ROOT="$ROOT"
mkdir -p "$ROOT/volume1/Public"

TOKEN=$("$BIN/sfy-admin" session-new admin 600)
request() {
  program=$1; shift
  echo "== $program $*"
  QUERY_STRING="$1" HTTP_COOKIE="sfy_session=$TOKEN" REQUEST_METHOD=GET "$BIN/$program"
  echo
}
request sfy-webdev "act=detail"
request sfy-webdev "act=Add"
request sfy-cgi "act=list_task"
request sfy-cgi "act=list_log&start=0&limit=10"
