#!/bin/bash
# The performance benchmark, in one go, in a private root with its own local
# S3 server (s3rver): request latencies against the exec of a trivial program
# printing the same bytes, the event log requests on a large log, and backups
# (one large file, many small files) against bare `rclone sync` with the same
# arguments.  Sizes are parameters:
#   BENCH_RUNS (30)        paired runs per request figure
#   BENCH_LOG_ROWS (1000000) rows of the event log
#   BENCH_BIG_MB (1024)    size of the large file (made sparse)
#   BENCH_SMALL_FILES (2000) number of small files (16 KiB each)
#   BENCH_BACKUP_RUNS (3)  paired runs per backup figure
#   BENCH_HISTORY_RUNS (1000) runs in the history of each of 5 tasks
#   BENCH_PARTS ("requests log upgrade history backups") the parts to run
# The programs come from build/bin (SFY_BIN_DIR names another folder).
set -eu
cd "$(dirname "$0")/.."
TOP=$PWD
BIN=${SFY_BIN_DIR:-$TOP/build/bin}
RUNS=${BENCH_RUNS:-30}
LOG_ROWS=${BENCH_LOG_ROWS:-1000000}
BIG_MB=${BENCH_BIG_MB:-1024}
SMALL_FILES=${BENCH_SMALL_FILES:-2000}
BACKUP_RUNS=${BENCH_BACKUP_RUNS:-3}
HISTORY_RUNS=${BENCH_HISTORY_RUNS:-1000}
PARTS=" ${BENCH_PARTS:-requests log upgrade history backups} "
part() { case $PARTS in *" $1 "*) return 0 ;; esac; return 1; }
S3RVER=$TOP/node_modules/.bin/s3rver
for need in "$BIN/sfy-cgi" "$BIN/sfy-admin" "$BIN/sfy-bench-pair" "$BIN/sfy-bench-echo" \
            "$BIN/sfy-bench-fill-log" "$BIN/sfy-bench-fill-history" "$BIN/sfy-web" "$S3RVER"; do
  if [ ! -x "$need" ]; then
    echo "missing $need: run ./scripts/build.sh (and npm ci) first" >&2
    exit 1
  fi
done
RCLONE=$(command -v rclone) || { echo "rclone is not installed" >&2; exit 1; }
unset AWS_CA_BUNDLE || true

ROOT=$(mktemp -d /tmp/skyferry-bench.XXXXXX)
export SFY_ROOT="$ROOT"
WORK=$ROOT/bench
mkdir -p "$WORK"
S3PID=""
. ./scripts/s3rver.sh
cleanup() {
  stop_root_processes "$ROOT"
  stop_pid "$S3PID"
  rm -rf "$ROOT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

SKY=$ROOT/usr/local/Modbay/skyFerry
mkdir -p "$SKY/bin" "$ROOT/volume1/Documents" "$ROOT/volume1/Big" "$ROOT/volume1/Small"
# rclone runs through a wrapper that keeps the arguments, the remote
# definition and the end time of a run's first transfer (a JD Cloud run
# verifies with a second, dry one), so that the same transfer can
# be repeated bare and the run's end compared with rclone's.
cat > "$SKY/bin/rclone" <<WRAP
#!/bin/sh
if [ "\$1" = sync ]; then
  case " \$* " in
    *" --dry-run "*)
      date +%s%N > "$WORK/verify.start"
      "$RCLONE" "\$@"
      rc=\$?
      date +%s%N > "$WORK/verify.end"
      exit \$rc ;;
  esac
fi
if [ "\$1" = sync ] && [ ! -e "$WORK/sync.end" ]; then
  printf '%s\0' "\$@" > "$WORK/sync.args"
  cp "$SKY/database/rclone.conf" "$WORK/rclone.conf"
  "$RCLONE" "\$@"
  rc=\$?
  date +%s%N > "$WORK/sync.end"
  exit \$rc
fi
exec "$RCLONE" "\$@"
WRAP
chmod 755 "$SKY/bin/rclone"
echo "memo" > "$ROOT/volume1/Documents/memo.txt"
truncate -s "${BIG_MB}M" "$ROOT/volume1/Big/large.bin"
for i in $(seq 1 "$SMALL_FILES"); do
  d=$ROOT/volume1/Small/d$((i % 20))
  [ -d "$d" ] || mkdir -p "$d"
  head -c 16384 /dev/urandom > "$d/f$i"
done

s3rver_start "$S3RVER" "$ROOT/s3" "$ROOT/s3rver.log" || exit 1

TOKEN=$("$BIN/sfy-admin" session-new admin 3600)
export HTTP_COOKIE="sfy_session=$TOKEN" REQUEST_METHOD=GET
cgi() { QUERY_STRING="$1" "$BIN/sfy-cgi" | sed '1,/^\r\{0,1\}$/d'; }
member() { sed -n "s/.*\"$1\": \"\{0,1\}\([^\",}]*\).*/\1/p" | head -n 1; }
# JD Cloud and IBM Cloud are the preset types whose remotes reach s3rver
# (path-style S3); JD Cloud verifies each run with a dry run.
export SFY_PRESET_CLOUD_TYPE=JDcloud
JD="JDcloud_server=http://127.0.0.1:$S3PORT&JDcloud_storage_category=STANDARD"
COMMON="access_key=S3RVER&secret_key=S3RVER\
&folder_sync_enable=true&encrypted_connection_enable=false&upload_concurrency=4\
&backup_scheduling_enable=false&bandwidth_limite_enable=false&bandwidth_qouta=4096&simultaneous_transfer_quantity=4\
&mission_mode_enable=false&mission_time_limite_enable=false&file_included_enable=false\
&file_excluded_enable=false&maximum_size_filter_enable=false&minimum_size_filter_enable=false\
&waiting_other_task_enable=false&backup_mode=NAStoCloud"
add_task() {  # name source destination -> task id
  cgi "act=add&task_name=$1&source_folder_path=$2&destination_path=$3&$JD&$COMMON" | member task_id
}
BIG=$(add_task Large /Big backups/large)
SMALL=$(add_task Small /Small backups/small)
[ -n "$BIG" ] && [ -n "$SMALL" ] || { echo "the backup tasks were not created" >&2; exit 1; }
for i in $(seq 3 50); do
  LAST_DOCS=$(add_task "docs_$i" /Documents "backups/docs$i")
  [ -n "$LAST_DOCS" ] || { echo "task $i not made" >&2; exit 1; }
done

if part requests; then
echo "== requests straight: median of $RUNS paired runs, alternating with the exec of a static program printing the same bytes"
pair() {  # label query [program]
  QUERY_STRING="$2" "$BIN/sfy-bench-pair" "$1" "$RUNS" "$BIN/sfy-bench-echo" -- "$BIN/${3:-sfy-cgi}"
}
pair "empty request (act=zzz)" "act=zzz"
pair "list_task, 50 tasks" "act=list_task&task_type=JDcloud"
pair "list_task_cards, 50 tasks" "act=list_task_cards&task_type=JDcloud"
pair "detail" "act=detail&task_id=$BIG"
pair "check_name" "act=check_name&task_name=Another"
pair "progress (idle task)" "act=progress&task_id=$BIG"
pair "sfy-web about" "act=about" sfy-web
pair "sfy-web whoami" "act=whoami" sfy-web
pair "sfy-web list_local /" "act=list_local&path=/" sfy-web

echo "== browse requests straight: median of $RUNS alternating runs against bare rclone lsf of the same remote (goal <= 1.2x)"
# The floor: rclone lsf of the same root with a remote of its own in a
# configuration file of its own; and the two rclone runs a browse request
# makes when it also removes its section with "rclone config delete".
cat > "$WORK/browse.conf" <<CONF
[bare]
type = s3
provider = Other
access_key_id = S3RVER
secret_access_key = S3RVER
endpoint = http://127.0.0.1:$S3PORT
CONF
chmod 600 "$WORK/browse.conf"
ms_of() {  # command... -> elapsed ms on stdout
  local t0
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  echo $(( ($(date +%s%N) - t0) / 1000000 ))
}
spread() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{v[NR]=$1} END {printf "%d ms (%d-%d)", (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2, v[1], v[NR]}'; }
bare_delete() {
  cp "$WORK/browse.conf" "$WORK/browse-delete.conf"
  "$RCLONE" lsf -q bare:/ "--config=$WORK/browse.conf" >/dev/null 2>&1
  "$RCLONE" config delete bare "--config=$WORK/browse-delete.conf" >/dev/null 2>&1
}
browse_q="act=check_and_list_server&JDcloud_server=http://127.0.0.1:$S3PORT&access_key=S3RVER&secret_key=S3RVER"
# The request timed is a real listing.
QUERY_STRING="$browse_q" "$BIN/sfy-cgi" | grep -q '"success": true' ||
  { echo "check_and_list_server does not list the bucket" >&2; exit 1; }
prod="" floor="" both=""
for _ in $(seq 1 "$RUNS"); do
  prod="$prod $(QUERY_STRING="$browse_q" ms_of "$BIN/sfy-cgi")"
  floor="$floor $(ms_of "$RCLONE" lsf -q bare:/ "--config=$WORK/browse.conf")"
  both="$both $(ms_of bare_delete)"
done
printf '%-34s %s   bare rclone lsf %s   ratio %5.2f\n' "check_and_list_server (root)" \
  "$(echo $prod | spread)" "$(echo $floor | spread)" \
  "$(awk -v p="$(echo $prod | spread | cut -d' ' -f1)" -v f="$(echo $floor | spread | cut -d' ' -f1)" 'BEGIN {print (f > 0 ? p / f : 0)}')"
printf '%-34s %s   (bare lsf, then bare config delete)\n' "  floor with the removal command" "$(echo $both | spread)"

echo "== requests through lighttpd: median of $RUNS paired requests, alternating with a static trivial CGI behind the same server"
SITE=$ROOT/site
HTTP_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
SFY_SITE_URL=$(./scripts/web-site.sh "$SITE" "$BIN" "$BIN/../web" 127.0.0.1 "$HTTP_PORT")
ln -sfn "$BIN/sfy-bench-floor-cgi" "$SITE/cgi-bin/floor.cgi"
LIGHTTPD=$(command -v lighttpd || echo /usr/sbin/lighttpd)
"$LIGHTTPD" -D -f "$SITE/lighttpd.conf" </dev/null &
LIGHTTPD_PID=$!
for _ in $(seq 1 100); do
  curl -s -o /dev/null --max-time 1 "$SFY_SITE_URL" && break
  sleep 0.05
done
http_pair() {  # label target
  "$BIN/sfy-bench-pair" --http "$HTTP_PORT" "$1" "$RUNS" /cgi-bin/floor.cgi -- "$2"
}
http_pair "about (goal <= 3x)" "/cgi-bin/sfy-web.cgi?act=about"
http_pair "sfy-web whoami (goal <= 2x)" "/cgi-bin/sfy-web.cgi?act=whoami"
http_pair "sfy-web list_local / (goal <= 2x)" "/cgi-bin/sfy-web.cgi?act=list_local&path=/"
http_pair "list_task, 50 tasks" "/cgi-bin/skyferry-JDcloud.cgi?act=list_task&task_type=JDcloud"
http_pair "detail" "/cgi-bin/skyferry-JDcloud.cgi?act=detail&task_id=$BIG"
http_pair "list_task_cards, 50 tasks" "/cgi-bin/skyferry-JDcloud.cgi?act=list_task_cards&task_type=JDcloud"
echo "tasks page with 50 tasks: 1 list_task_cards request for the cards (before: 1 list_task and 50 detail)"
kill "$LIGHTTPD_PID" 2>/dev/null || true
wait "$LIGHTTPD_PID" 2>/dev/null || true
fi

if part log; then
# Each log in a root of its own, so that it is filled as an older
# installation left it and its search structures are made (and timed) on
# first use: the repeated messages of a few hundred tasks, and messages that
# each name a file of their own.
log_requests() {  # fill-log arguments...
(
export SFY_ROOT=$ROOT/log-$$-$RANDOM
mkdir -p "$SFY_ROOT"
export HTTP_COOKIE="sfy_session=$("$BIN/sfy-admin" session-new admin 3600)"
"$BIN/sfy-bench-fill-log" "$LOG_ROWS" "$@"
last=$(( LOG_ROWS > 20 ? LOG_ROWS - 20 : 0 ))
# The log requests of the front end without a preset type ("All" and any
# one type).
single() {  # label query
  QUERY_STRING="$2" SFY_PRESET_CLOUD_TYPE="" "$BIN/sfy-bench-pair" "$1" "$RUNS" - -- "$BIN/sfy-cgi"
}
PAGE="task_type=All&start=0&limit=20"
single "list_log All, first page" "act=list_log&$PAGE"
single "list_log All, last page" "act=list_log&task_type=All&start=$last&limit=20"
single "list_log one type, page 3" "act=list_log&task_type=MicrosoftAzure&start=40&limit=20"
single "find_log key word (1 task)" "act=find_log&$PAGE&key_word=nightly_175"
single "find_log key word (11 tasks)" "act=find_log&$PAGE&key_word=nightly_17"
single "find_log key word (every row)" "act=find_log&$PAGE&key_word=Backup"
single "find_log key word (1 file)" "act=find_log&$PAGE&key_word=report_123457.pdf"
single "find_log one week" \
  "act=find_log&$PAGE&key_time_lower_bound=1560000000&key_time_upper_bound=1560604800"
single "find_log one week, one type" \
  "act=find_log&task_type=Alibaba&start=0&limit=20&key_time_lower_bound=1560000000\
&key_time_upper_bound=1560604800"
single "find_log key word, one type" "act=find_log&task_type=Alibaba&start=0&limit=20&key_word=nightly_175"
single "find_log every filter" \
  "act=find_log&task_type=BackBlaze&start=0&limit=20&key_status=FAIL&key_event=UPLOAD\
&key_type=BACKUP&key_word=exception&key_time_lower_bound=1560000000&key_time_upper_bound=1580000000"
single "find_log no match" "act=find_log&$PAGE&key_word=no-such-words"
single "find_log last page of a key word" "act=find_log&task_type=All&start=54000&limit=20&key_word=nightly_17"
single "find_log middle page of a key word" \
  "act=find_log&task_type=All&start=$(( LOG_ROWS * 2 / 5 ))&limit=20&key_word=Backup"
)
}
echo "== event log requests at $LOG_ROWS rows of repeated messages: median of $RUNS runs"
log_requests
echo "== event log requests at $LOG_ROWS rows of distinct messages (goal: key word < 50 ms, file <= 2x the table): median of $RUNS runs"
log_requests distinct
fi

if part upgrade; then
echo "== the first requests after an upgrade of a log of $LOG_ROWS rows (goal: none over 100 ms; the helper makes the structures meanwhile)"
(
export SFY_ROOT=$ROOT/log-upgrade
mkdir -p "$SFY_ROOT"
export HTTP_COOKIE="sfy_session=$("$BIN/sfy-admin" session-new admin 3600)"
"$BIN/sfy-bench-fill-log" "$LOG_ROWS" raw
lists="" finds="" first=""
for i in $(seq 1 14); do
  case $((i % 3)) in
    0) q="act=list_log&task_type=All&start=0&limit=20" ;;
    1) q="act=find_log&task_type=All&start=0&limit=20&key_word=nightly_17" ;;
    2) q="act=list_log&task_type=Alibaba&start=40&limit=20" ;;
  esac
  t0=$(date +%s%N)
  [ -n "$first" ] || first=$t0
  QUERY_STRING="$q" SFY_PRESET_CLOUD_TYPE="" "$BIN/sfy-cgi" >/dev/null
  t=$(( ($(date +%s%N) - t0) / 1000000 ))
  if [ $((i % 3)) = 1 ]; then finds="$finds $t"; else lists="$lists $t"; fi
done
slowest() { echo $1 | tr ' ' '\n' | sort -n | tail -n 1; }
printf '%-34s %8d ms   (each, ms:%s)\n' "slowest list_log of the first 14" "$(slowest "$lists")" "$lists"
printf '%-34s %8d ms   (each, ms:%s)\n' "slowest find_log key word of them" "$(slowest "$finds")" "$finds"
# The helper holds its lock until the structures are complete.
LOCK=$SFY_ROOT/usr/local/Modbay/skyFerry/database/lock_log_structures
sleep 0.2
until flock -n "$LOCK" true; do sleep 0.2; done
printf '%-34s %8.1f s\n' "structures made by the helper in" \
  "$(awk -v ns=$(( $(date +%s%N) - first )) 'BEGIN {print ns / 1e9}')"
floor=""
for i in $(seq 1 5); do
  t0=$(date +%s%N)
  sqlite3 "$SFY_ROOT/usr/local/Modbay/skyFerry/database/sky_ferry_log_datebase.db" \
    "SELECT COUNT(*) FROM (SELECT ID FROM sky_ferry_sql_database NOT INDEXED WHERE name_of_log LIKE '%nightly/_17%' ESCAPE '/');" >/dev/null
  floor="$floor $(( ($(date +%s%N) - t0) / 1000000 ))"
done
printf '%-34s %8d ms   (each, ms:%s)\n' "  floor: one LIKE scan of the table" "$(echo $floor | tr ' ' '\n' | sort -n | head -n 3 | tail -n 1)" "$floor"
single() {  # label query
  QUERY_STRING="$2" SFY_PRESET_CLOUD_TYPE="" "$BIN/sfy-bench-pair" "$1" "$RUNS" - -- "$BIN/sfy-cgi"
}
single "find_log key word, structures made" "act=find_log&task_type=All&start=0&limit=20&key_word=nightly_17"
)
fi

status_of() {  # task id, type
  SFY_PRESET_CLOUD_TYPE=$2 cgi "act=list_task&task_type=$2" | tr '{' '\n' |
    grep "\"task_id\": \"$1\"" | member task_status
}
# One run of the task: empties its destination, presses "backup now", waits
# for the end.  Sets RUN_MS (press to "Finish"), AFTER_MS ("Finish" seen
# after rclone's exit) and VERIFY_MS (the verifying dry run, 0 without one).
run_task() {  # task id, destination folder in the bucket, type
  rm -rf "$ROOT/s3/backups/$2" "$WORK/sync.end" "$WORK/verify.start" "$WORK/verify.end"
  local t0 state t1
  t0=$(now_ms)
  SFY_PRESET_CLOUD_TYPE=$3 cgi "act=backup_now&task_id=$1" >/dev/null
  # While rclone works, only files are looked at (a status request every
  # 20 ms would take the processor from the transfer); a run that ends
  # without one is noticed by a status request every 2 s.
  local n=0
  while [ ! -e "$WORK/sync.end" ] ||
        { [ -e "$WORK/verify.start" ] && [ ! -e "$WORK/verify.end" ]; }; do
    sleep 0.05
    n=$((n + 1))
    if [ $((n % 40)) = 0 ]; then
      state=$(status_of "$1" "$3")
      [ "$state" = "Executing" ] || [ "$state" = "Stand_by" ] || break
    fi
  done
  while :; do
    state=$(status_of "$1" "$3")
    [ "$state" = "Executing" ] || [ "$state" = "Stand_by" ] || break
    sleep 0.02
  done
  t1=$(now_ms)
  [ "$state" = "Finish" ] || { echo "the run ended \"$state\"" >&2; exit 1; }
  RUN_MS=$(( t1 - t0 ))
  AFTER_MS=$(( t1 - $(cat "$WORK/sync.end") / 1000000 ))
  VERIFY_MS=0
  if [ -e "$WORK/verify.end" ]; then
    VERIFY_MS=$(( ($(cat "$WORK/verify.end") - $(cat "$WORK/verify.start")) / 1000000 ))
  fi
}
# The same transfer, bare: rclone with the run's arguments and remote.
bare_rclone() {  # destination folder in the bucket
  rm -rf "$ROOT/s3/backups/$1"
  local args=() a t0
  while IFS= read -r -d '' a; do
    case $a in --config=*) a="--config=$WORK/rclone.conf" ;; esac
    args+=("$a")
  done < "$WORK/sync.args"
  t0=$(now_ms)
  "$RCLONE" "${args[@]}" >/dev/null 2>&1
  BARE_MS=$(( $(now_ms) - t0 ))
  # With a verifying run, the same comparison bare: the transfer's command
  # again with --dry-run, as the run verifies.
  BARE_VERIFY_MS=0
  if [ "${2:-}" = verify ]; then
    t0=$(now_ms)
    "$RCLONE" "${args[@]}" --dry-run >/dev/null 2>&1
    BARE_VERIFY_MS=$(( $(now_ms) - t0 ))
  fi
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : int((v[NR/2]+v[NR/2+1])/2)}'; }
bench_backup() {  # label task destination type
  local runs="" afters="" bares="" verifies="" bare_verifies="" i
  for i in $(seq 1 "$BACKUP_RUNS"); do
    run_task "$2" "$3" "$4"
    runs="$runs $RUN_MS"; afters="$afters $AFTER_MS"; verifies="$verifies $VERIFY_MS"
    if [ "$VERIFY_MS" -gt 0 ]; then bare_rclone "$3" verify; else bare_rclone "$3"; fi
    bares="$bares $BARE_MS"; bare_verifies="$bare_verifies $BARE_VERIFY_MS"
  done
  local r b a
  r=$(echo $runs | tr ' ' '\n' | median)
  b=$(echo $bares | tr ' ' '\n' | median)
  a=$(echo $afters | tr ' ' '\n' | median)
  printf '%-34s %8d ms   bare rclone sync %8d ms   ratio %5.2f\n' "$1" "$r" "$b" \
    "$(awk -v r="$r" -v b="$b" 'BEGIN {print (b > 0 ? r / b : 0)}')"
  printf '%-34s %8d ms   (runs:%s)\n' "  \"Finish\" after rclone's exit" "$a" "$afters"
  local v
  v=$(echo $verifies | tr ' ' '\n' | median)
  if [ "$v" -gt 0 ]; then
    local bv
    bv=$(echo $bare_verifies | tr ' ' '\n' | median)
    printf '%-34s %8d ms   (runs:%s)   without it: ratio %5.2f\n' "  of which the verifying dry run" "$v" \
      "$verifies" "$(awk -v r="$r" -v v="$v" -v b="$b" 'BEGIN {print (b > 0 ? (r - v) / b : 0)}')"
    printf '%-34s %8d ms   (runs:%s)   run against bare sync + bare dry run: ratio %5.2f\n' \
      "  bare rclone dry run after it" "$bv" "$bare_verifies" \
      "$(awk -v r="$r" -v bv="$bv" -v b="$b" 'BEGIN {print (b + bv > 0 ? r / (b + bv) : 0)}')"
  fi
}
if part history; then
echo "== run history at $HISTORY_RUNS runs of each of 5 tasks: median of $RUNS runs (target: under 20 ms)"
start=$(now_ms)
"$BIN/sfy-bench-fill-history" "$BIG" "$HISTORY_RUNS" 4
echo "history of $(( HISTORY_RUNS * 5 )) runs written, one append each, in $(( $(now_ms) - start )) ms"
(
export HTTP_COOKIE="sfy_session=$("$BIN/sfy-admin" session-new admin 3600)"
history() {  # label query
  QUERY_STRING="$2" "$BIN/sfy-bench-pair" "$1" "$RUNS" - -- "$BIN/sfy-web"
}
# The pages timed are real answers: the whole history is there.
QUERY_STRING="act=run_history&task_id=$BIG&limit=1" "$BIN/sfy-web" | grep -q "\"total\": $HISTORY_RUNS," ||
  { echo "run_history does not answer the $HISTORY_RUNS runs" >&2; exit 1; }
history "run_history, first page" "act=run_history&task_id=$BIG"
history "run_history, last page" "act=run_history&task_id=$BIG&start=$(( HISTORY_RUNS - 20 ))"
history "run_history, 200 runs" "act=run_history&task_id=$BIG&limit=200"
)
fi

part backups || exit 0
echo "== backups to s3rver, backup_now until \"Finish\": median of $BACKUP_RUNS paired runs"
bench_backup "JD Cloud, one file of $BIG_MB MiB" "$BIG" large JDcloud
bench_backup "JD Cloud, $SMALL_FILES files of 16 KiB" "$SMALL" small JDcloud
# The appliance keeps at most 50 tasks: the last of the others makes room.
cgi "act=delete&task_id=$LAST_DOCS" >/dev/null
IBM_SMALL=$(SFY_PRESET_CLOUD_TYPE=IBM_Cloud cgi "act=add&task_name=Small_IBM&source_folder_path=/Small\
&destination_path=backups/smallibm&IBM_cloud_server=http://127.0.0.1:$S3PORT&$COMMON" | member task_id)
[ -n "$IBM_SMALL" ] || { echo "the IBM Cloud task was not created" >&2; exit 1; }
bench_backup "IBM Cloud, $SMALL_FILES files of 16 KiB" "$IBM_SMALL" smallibm IBM_Cloud
