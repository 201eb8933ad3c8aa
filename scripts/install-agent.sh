#!/bin/sh
# Installs the scheduling agent: links the built porterd at the agent path
# and gives root's crontab exactly one line that runs it every minute.
# Safe to run again: an older line for the agent is replaced, never doubled,
# and the other lines (among them the job lines of the legacy transfer) stay.
# Everything is taken below SFY_ROOT (unset: the real layout).
# SFY_AGENT_BINARY names another binary to link (default build/bin/porterd).
set -eu
cd "$(dirname "$0")/.."
ROOT=${SFY_ROOT:-}
ROOT=${ROOT%/}
BINARY=${SFY_AGENT_BINARY:-$PWD/build/bin/porterd}
AGENT="$ROOT/usr/local/Modbay/skyFerry/bin/porterd"
CRONTAB="$ROOT/var/spool/cron/crontabs/root"

if [ ! -x "$BINARY" ]; then
  echo "install-agent: $BINARY is missing; build first (./scripts/build.sh)" >&2
  exit 1
fi
case "$BINARY" in
  /*) ;;
  *) BINARY="$PWD/$BINARY" ;;
esac

mkdir -p "$(dirname "$AGENT")" "$(dirname "$CRONTAB")"
# The installer puts the program at the agent path itself.
if [ "$BINARY" != "$AGENT" ]; then
  ln -sfn "$BINARY" "$AGENT"
fi

# The new crontab: every line but an earlier agent line, then the agent line.
. ./scripts/agent-crontab.sh
write_agent_crontab "$CRONTAB" "$AGENT" "* * * * * $AGENT"
echo "install-agent: $AGENT -> $BINARY; crontab line for root in $CRONTAB"
