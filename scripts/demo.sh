#!/bin/sh
# The main job, shown in a private root: a local S3-compatible server on
# loopback stands in for the cloud; a JD Cloud (S3-type) backup task is made
# through sfy-cgi, started with "backup_now" and watched once a second until
# it ends; then its final status, its event rows, and a restore through a
# second task that waits for the first.  Nothing is left running at the end.
# The programs come from build/bin (SFY_BIN_DIR names another folder).
set -eu
cd "$(dirname "$0")/.."
TOP=$PWD
BIN=${SFY_BIN_DIR:-$TOP/build/bin}
S3RVER=$TOP/node_modules/.bin/s3rver
for need in "$BIN/sfy-cgi" "$BIN/sfy-admin" "$S3RVER"; do
  if [ ! -x "$need" ]; then
    echo "missing $need: run ./scripts/main.sh (or install-deps.sh and build.sh) first" >&2
    exit 1
  fi
done
RCLONE=$(command -v rclone) || { echo "rclone is not installed" >&2; exit 1; }

ROOT=$(mktemp -d /tmp/skyferry-demo.XXXXXX)
export SFY_ROOT="$ROOT"
# rclone 1.60 refuses every S3 endpoint while AWS_CA_BUNDLE is set.
unset AWS_CA_BUNDLE || true
S3PID=""

# Ends every process that still works in the private root (a run, rclone),
# then the server, then removes the root.
cleanup() {
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}; pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    if { tr '\0' '\n' < "$environ"; } 2>/dev/null | grep -qx "SFY_ROOT=$ROOT"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  if [ -n "$S3PID" ]; then
    kill "$S3PID" 2>/dev/null || true
    wait "$S3PID" 2>/dev/null || true
  fi
  rm -rf "$ROOT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== private root $ROOT"
mkdir -p "$ROOT/usr/local/Modbay/skyFerry/bin" "$ROOT/volume1/Documents/reports" \
         "$ROOT/volume1/Restore"
ln -s "$RCLONE" "$ROOT/usr/local/Modbay/skyFerry/bin/rclone"
# The setup of an appliance: the scheduling agent at its path, with its
# crontab line (here in the private root).
SFY_AGENT_BINARY="$BIN/porterd" ./scripts/install-agent.sh
echo "quarterly figures" > "$ROOT/volume1/Documents/reports/q3.txt"
echo "meeting notes" > "$ROOT/volume1/Documents/notes.txt"
head -c 12582912 /dev/urandom > "$ROOT/volume1/Documents/photos.bin"
head -c 8388608 /dev/urandom > "$ROOT/volume1/Documents/video.bin"

echo "== local S3 server (s3rver) on 127.0.0.1, bucket \"backups\", keys S3RVER/S3RVER"
mkdir -p "$ROOT/s3"
"$S3RVER" -d "$ROOT/s3" -a 127.0.0.1 -p 0 --configure-bucket backups \
  </dev/null >"$ROOT/s3rver.log" 2>&1 &
S3PID=$!
PORT=""
for _ in $(seq 1 100); do
  PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$ROOT/s3rver.log" | head -n 1)
  [ -n "$PORT" ] && break
  sleep 0.1
done
if [ -z "$PORT" ]; then
  echo "s3rver did not start:" >&2
  cat "$ROOT/s3rver.log" >&2
  exit 1
fi
echo "   listening on port $PORT"

TOKEN=$("$BIN/sfy-admin" session-new admin 600)
# One request of the JD Cloud front end; prints the JSON answer.
cgi() {
  QUERY_STRING="$1" HTTP_COOKIE="sfy_session=$TOKEN" REQUEST_METHOD=GET \
    SFY_PRESET_CLOUD_TYPE=JDcloud "$BIN/sfy-cgi" | sed '1,/^\r\{0,1\}$/d'
}
# A member of a JSON answer (first occurrence; strings and numbers).
member() {
  sed -n "s/.*\"$1\": \"\{0,1\}\([^\",}]*\).*/\1/p" | head -n 1
}
# Common settings of both tasks.
COMMON="folder_sync_enable=true&access_key=S3RVER&secret_key=S3RVER\
&encrypted_connection_enable=false&JDcloud_server=http://127.0.0.1:$PORT\
&JDcloud_storage_category=STANDARD&upload_concurrency=4&backup_scheduling_enable=false\
&bandwidth_limite_enable=true&bandwidth_qouta=4096&simultaneous_transfer_quantity=2\
&mission_mode_enable=false&mission_time_limite_enable=false&file_included_enable=false\
&file_excluded_enable=false&maximum_size_filter_enable=false&minimum_size_filter_enable=false"

echo "== add: back up the shared folder /Documents to backups/documents"
ANSWER=$(cgi "act=add&task_name=Documents&backup_mode=NAStoCloud&source_folder_path=/Documents\
&destination_path=backups/documents&waiting_other_task_enable=false&$COMMON")
echo "$ANSWER"
TASK=$(echo "$ANSWER" | member task_id)
[ -n "$TASK" ] || { echo "the task was not created" >&2; exit 1; }

echo "== add: restore it to /Restore after every run of the backup"
ANSWER=$(cgi "act=add&task_name=Restore&backup_mode=CloudtoNAS&source_folder_path=backups/documents\
&destination_path=/Restore&waiting_other_task_enable=true&waiting_other_task_id=$TASK&$COMMON")
echo "$ANSWER"
RESTORE=$(echo "$ANSWER" | member task_id)
[ -n "$RESTORE" ] || { echo "the restore task was not created" >&2; exit 1; }

status_of() {
  cgi "act=list_task&task_type=JDcloud" | tr '{' '\n' | grep "\"task_id\": \"$1\"" | member task_status
}

# Follows a task once a second until it leaves "Executing"; prints progress.
follow() {
  while :; do
    PROGRESS=$(cgi "act=progress&task_id=$1")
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
cgi "act=backup_now&task_id=$TASK"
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
  grep -q "^\[" "$ROOT/usr/local/Modbay/skyFerry/database/rclone.conf" 2>/dev/null || break
  sleep 0.1
done

echo "== error output of the last backup run"
cgi "act=error&task_id=$TASK"
echo "== event rows"
cgi "act=list_log&task_type=JDcloud&start=0&limit=20" | tr '{' '\n' | grep name_of_log \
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
[ "$(status_of "$TASK")" = "Finish" ] && [ "$(status_of "$RESTORE")" = "Finish" ]
