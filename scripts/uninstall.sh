#!/bin/sh
# Removes what scripts/install.sh installed below SFY_ROOT (unset: the real
# layout): the programs, the rclone link, the web files, the site, the PAM
# service, the service unit and the agent's crontab line.  Tasks, settings,
# sessions, the event database and the logs stay.
set -eu
cd "$(dirname "$0")/.."
ROOT=${SFY_ROOT:-}
ROOT=${ROOT%/}
APP=$ROOT/usr/local/Modbay/skyFerry
AGENT=$APP/bin/porterd
CRONTAB=$ROOT/var/spool/cron/crontabs/root

if [ -z "$ROOT" ] && command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  systemctl disable --now skyferry-web.service >/dev/null 2>&1 || true
fi
for prog in sfy-cgi sfy-web sfy-admin porterd sfy-services; do
  rm -f "$APP/bin/$prog"
done
if [ -L "$APP/bin/rclone" ]; then rm -f "$APP/bin/rclone"; fi
rmdir "$APP/bin" 2>/dev/null || true
rm -rf "$APP/web" "$APP/site" "$APP/share"
rm -f "$ROOT/etc/pam.d/skyferry" "$ROOT/etc/systemd/system/skyferry-web.service"

# Every crontab line but the agent's stays.
if [ -f "$CRONTAB" ]; then
  . ./scripts/agent-crontab.sh
  write_agent_crontab "$CRONTAB" "$AGENT"
fi
echo "uninstall: skyFerry removed from ${ROOT:-/}; its data in $APP/database and $APP/etc stays"
