# Sourced by scripts/bench.sh and scripts/demo.sh (not run by itself): the
# local S3 server that stands in for the cloud, and the stopping of what
# works in a private root.

# stop_pid [PID]: ends the child PID, when one is given, and waits for it.
stop_pid() {
  if [ -n "${1:-}" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

# stop_root_processes ROOT: kills every process but this shell whose
# environment holds SFY_ROOT=ROOT (a run, its rclone, a request).
stop_root_processes() {
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}; pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    if { tr '\0' '\n' < "$environ"; } 2>/dev/null | grep -qx "SFY_ROOT=$1"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
}

# s3rver_start PROGRAM DIR LOG: starts s3rver (PROGRAM) on a free port of
# 127.0.0.1 with the bucket "backups", its objects in DIR (made when missing)
# and its output in LOG.  Sets S3PID, and S3PORT once it listens (within ten
# seconds); otherwise prints LOG and returns 1 (S3PID set, for stop_pid).
s3rver_start() {
  mkdir -p "$2"
  "$1" -d "$2" -a 127.0.0.1 -p 0 --configure-bucket backups </dev/null >"$3" 2>&1 &
  S3PID=$!
  S3PORT=""
  for _ in $(seq 1 100); do
    S3PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$3" | head -n 1)
    [ -n "$S3PORT" ] && return 0
    sleep 0.1
  done
  echo "s3rver did not start:" >&2
  cat "$3" >&2
  return 1
}
