#!/bin/sh
# The main job, shown in a private root below /tmp: skyFerry is installed
# there (scripts/install.sh), lighttpd serves it on a free loopback port
# (scripts/serve.sh), a local S3-compatible server (s3rver) stands in for the
# cloud, and the scheduling agent runs every minute.  Through HTTP, as a
# browser would, it logs in with a one-time link, makes a JD Cloud backup
# task and a restore task that waits for it, starts the backup and follows
# both once a second, then shows the event rows, the bucket and the restored
# files.  It prints a one-time login link for a browser; when standard input
# is a terminal it keeps serving until Ctrl-C, otherwise it stops.  Either
# way it stops everything it started and removes the private root.
# The programs come from build/bin (SFY_BIN_DIR names another folder).
set -eu
cd "$(dirname "$0")/.."
TOP=$PWD
BIN=${SFY_BIN_DIR:-$TOP/build/bin}
WEB=${SFY_WEB_DIR:-$TOP/build/web}
S3RVER=$TOP/node_modules/.bin/s3rver
for need in "$BIN/sfy-cgi" "$BIN/sfy-web" "$BIN/sfy-admin" "$BIN/porterd" "$S3RVER"; do
  if [ ! -x "$need" ]; then
    echo "missing $need: run ./scripts/main.sh (or install-deps.sh and build.sh) first" >&2
    exit 1
  fi
done
command -v rclone >/dev/null 2>&1 || { echo "rclone is not installed" >&2; exit 1; }
command -v curl >/dev/null 2>&1 || { echo "curl is not installed" >&2; exit 1; }

ROOT=$(mktemp -d /tmp/skyferry-demo.XXXXXX)
export SFY_ROOT="$ROOT"
APP=$ROOT/usr/local/Modbay/skyFerry
# rclone 1.60 refuses every S3 endpoint while AWS_CA_BUNDLE is set.
unset AWS_CA_BUNDLE || true
S3PID="" SERVEPID="" AGENTPID=""
. ./scripts/s3rver.sh
# Stops the web server, the agent, every process that still works in the
# private root (a run, rclone), then the S3 server; removes the root.
cleanup() {
  stop_pid "$SERVEPID"
  stop_pid "$AGENTPID"
  stop_root_processes "$ROOT"
  stop_pid "$S3PID"
  rm -rf "$ROOT"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== install skyFerry into the private root $ROOT"
SFY_BIN_DIR="$BIN" SFY_WEB_DIR="$WEB" ./scripts/install.sh | sed -n '1p'
mkdir -p "$ROOT/volume1/Documents/reports" "$ROOT/volume1/Restore"
echo "quarterly figures" > "$ROOT/volume1/Documents/reports/q3.txt"
echo "meeting notes" > "$ROOT/volume1/Documents/notes.txt"
head -c 12582912 /dev/urandom > "$ROOT/volume1/Documents/photos.bin"
head -c 8388608 /dev/urandom > "$ROOT/volume1/Documents/video.bin"

echo "== local S3 server (s3rver) on 127.0.0.1, bucket \"backups\", keys S3RVER/S3RVER"
s3rver_start "$S3RVER" "$ROOT/s3" "$ROOT/s3rver.log" || exit 1
echo "   listening on port $S3PORT"

echo "== web server (lighttpd) on a free loopback port"
PORT=${SFY_HTTP_PORT:-8080}
BASE=""
while [ -z "$BASE" ] && [ "$PORT" -lt 65000 ]; do
  rc=0
  curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$PORT/" || rc=$?
  if [ "$rc" -eq 7 ]; then
    SFY_BIN_DIR="$APP/bin" SFY_WEB_DIR="$APP/web" SFY_HTTP_PORT="$PORT" ./scripts/serve.sh \
      </dev/null >"$ROOT/serve.log" 2>&1 &
    SERVEPID=$!
    for _ in $(seq 1 100); do
      if grep -q '^listening on ' "$ROOT/serve.log"; then
        BASE="http://127.0.0.1:$PORT"
        break
      fi
      kill -0 "$SERVEPID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$BASE" ]; then
      stop_pid "$SERVEPID"
      SERVEPID=""
    fi
  fi
  [ -n "$BASE" ] || PORT=$((PORT + 1))
done
[ -n "$BASE" ] || { echo "no free port for the web server:" >&2; cat "$ROOT/serve.log" >&2; exit 1; }
echo "   $(cat "$ROOT/serve.log")"

# No cron daemon looks at the private root's crontab, so the agent runs here
# once a minute, as its crontab line says.
( n=0
  while :; do
    if [ "$n" -eq 0 ]; then "$APP/bin/porterd" </dev/null >/dev/null 2>&1 || true; fi
    n=$(( (n + 1) % 60 ))
    sleep 1
  done ) &
AGENTPID=$!
echo "== scheduling agent: $APP/bin/porterd, every minute"

# One HTTP request; prints the JSON answer.  The session cookie and the form
# body reach curl on its standard input, never on its command line.
COOKIE=""
http() {
  {
    echo "url = \"$BASE$1\""
    [ -n "$COOKIE" ] && echo "cookie = \"sfy_session=$COOKIE\""
    [ -n "${2:-}" ] && echo "data = \"$2\""
    true
  } | curl -s --max-time 60 -K -
}
API=/cgi-bin/skyferry-JDcloud.cgi
# A member of a JSON answer (first occurrence; strings and numbers).
member() {
  sed -n "s/.*\"$1\": \"\{0,1\}\([^\",}]*\).*/\1/p" | head -n 1
}

echo "== log in with a one-time link (POST $BASE/cgi-bin/sfy-web.cgi act=adopt)"
LINK_TOKEN=$("$BIN/sfy-admin" session-new admin 600)
ADOPTED=$(printf 'url = "%s"\ndata = "act=adopt&token=%s"\ndump-header = "-"\n' \
  "$BASE/cgi-bin/sfy-web.cgi" "$LINK_TOKEN" | curl -s --max-time 60 -K -)
COOKIE=$(echo "$ADOPTED" | sed -n 's/^Set-Cookie: sfy_session=\([0-9a-f]*\);.*/\1/p' | head -n 1)
[ -n "$COOKIE" ] || { echo "the login failed: $ADOPTED" >&2; exit 1; }
echo "   session cookie set"
echo "== whoami"
echo "   $(http /cgi-bin/sfy-web.cgi?act=whoami)"
echo "== about"
echo "   $(http /cgi-bin/sfy-web.cgi?act=about)"
echo "== the shared folders (list_local /)"
echo "   $(http /cgi-bin/sfy-web.cgi "act=list_local&path=/")"

# Common settings of both tasks.
COMMON="folder_sync_enable=true&access_key=S3RVER&secret_key=S3RVER\
&encrypted_connection_enable=false&JDcloud_server=http://127.0.0.1:$S3PORT\
&JDcloud_storage_category=STANDARD&upload_concurrency=4&backup_scheduling_enable=false\
&bandwidth_limite_enable=true&bandwidth_qouta=4096&simultaneous_transfer_quantity=2\
&mission_mode_enable=false&mission_time_limite_enable=false&file_included_enable=false\
&file_excluded_enable=false&maximum_size_filter_enable=false&minimum_size_filter_enable=false"

echo "== add (POST $BASE$API): back up the shared folder /Documents to backups/documents"
ANSWER=$(http "$API" "act=add&task_name=Documents&backup_mode=NAStoCloud&source_folder_path=/Documents\
&destination_path=backups/documents&waiting_other_task_enable=false&$COMMON")
echo "   $ANSWER"
TASK=$(echo "$ANSWER" | member task_id)
[ -n "$TASK" ] || { echo "the task was not created" >&2; exit 1; }

echo "== add: restore it to /Restore after every run of the backup"
ANSWER=$(http "$API" "act=add&task_name=Restore&backup_mode=CloudtoNAS&source_folder_path=backups/documents\
&destination_path=/Restore&waiting_other_task_enable=true&waiting_other_task_id=$TASK&$COMMON")
echo "   $ANSWER"
RESTORE=$(echo "$ANSWER" | member task_id)
[ -n "$RESTORE" ] || { echo "the restore task was not created" >&2; exit 1; }

status_of() {
  http "$API?act=list_task" | tr '{' '\n' | grep "\"task_id\": \"$1\"" | member task_status
}

# Follows a task once a second until it leaves "Executing"; prints progress.
follow() {
  while :; do
    PROGRESS=$(http "$API?act=progress&task_id=$1")
    if echo "$PROGRESS" | grep -q total_percentage; then
      printf '   %3s%%  %3s s elapsed  %6.0f KiB/s  files: %s\n' \
        "$(echo "$PROGRESS" | member total_percentage)" \
        "$(echo "$PROGRESS" | member elapsed_time_total_second)" \
        "$(echo "$PROGRESS" | member speed)" \
        "$(echo "$PROGRESS" | grep -o '"file_name": "[^"]*"' | sed 's/"file_name": //' | tr '\n' ' ')"
    fi
    STATUS=$(status_of "$1")
    [ "$STATUS" != "Executing" ] && break
    sleep 1
  done
  echo "   status: $STATUS"
}

echo "== backup_now"
echo "   $(http "$API" "act=backup_now&task_id=$TASK")"
echo "== progress of the backup (bandwidth limited to 4 MiB/s)"
follow "$TASK"
echo "== progress of the restore, started when the backup ended"
for _ in $(seq 1 50); do
  [ "$(status_of "$RESTORE")" = "Stand_by" ] || break
  sleep 0.2
done
follow "$RESTORE"

# The run removes its rclone remote last; wait for that before looking.
for _ in $(seq 1 100); do
  grep -q "^\[" "$APP/database/rclone.conf" 2>/dev/null || break
  sleep 0.1
done

echo "== error output of the last backup run"
# A run that did not fail leaves no error log: the request's refusal is
# the expected answer then, not a failure of the job.
ERROR_ANSWER=$(http "$API?act=error&task_id=$TASK")
if echo "$ERROR_ANSWER" | grep -q '"success": true'; then
  echo "   $ERROR_ANSWER"
else
  echo "   none, as expected after a finished run (the answer: $(echo "$ERROR_ANSWER" | member error_msg))"
fi
echo "== event rows"
http "$API?act=list_log&start=0&limit=20" | tr '{' '\n' | grep name_of_log \
  | sed 's/.*"status_of_log": "\([^"]*\)".*"name_of_log": "\([^"]*\)".*/   \1  \2/'
echo "== objects in the bucket"
find "$ROOT/s3/backups" -name '*._S3rver_object' | sed "s#$ROOT/s3/backups/#   #; s#._S3rver_object##" | sort
echo "== restored files compared with the originals"
if diff -r "$ROOT/volume1/Documents" "$ROOT/volume1/Restore" >/dev/null; then
  echo "   identical: $(find "$ROOT/volume1/Restore" -type f | wc -l) files"
else
  echo "   the restore differs from the originals" >&2
  exit 1
fi
[ "$(status_of "$TASK")" = "Finish" ] && [ "$(status_of "$RESTORE")" = "Finish" ] || {
  echo "a task did not finish" >&2
  exit 1
}

# The browser's own one-time link: the token is in the fragment, which is
# never sent to the server; the page removes it from the address bar.
BROWSER_TOKEN=$("$BIN/sfy-admin" session-new admin 3600)
echo "== the web interface"
echo "   open this one-time login link (it works once, within an hour):"
echo
echo "       $BASE/adopt.html#token=$BROWSER_TOKEN"
echo
if [ -t 0 ]; then
  echo "   serving until Ctrl-C (the private root is removed then)"
  wait "$SERVEPID" || true
  SERVEPID=""
else
  echo "   standard input is not a terminal: stopping now"
fi
