#!/bin/sh
# Installs skyFerry below the root prefix SFY_ROOT (unset: the real layout):
#   usr/local/Modbay/skyFerry/bin    the programs (from build/bin, or SFY_BIN_DIR)
#                                    and the rclone link
#   usr/local/Modbay/skyFerry/web    the web interface (from build/web, or SFY_WEB_DIR)
#   usr/local/Modbay/skyFerry/site   the lighttpd site: lighttpd.conf and cgi-bin
#   usr/local/Modbay/skyFerry/share  the site file it includes
#   etc/pam.d/skyferry               the PAM service of the logins
#   etc/systemd/system/skyferry-web.service   runs lighttpd with the site
#   var/spool/cron/crontabs/root     one line that runs the agent every minute
# The site listens on SFY_HTTP_ADDRESS (default 127.0.0.1), port SFY_HTTP_PORT
# (default 8080); on any other address than loopback it serves HTTPS only
# (SFY_TLS_PEM, or a self-signed certificate made here).
# Running it again upgrades in place: tasks, settings, sessions and logs
# (database/, etc/, var/log) are never touched.  scripts/uninstall.sh
# removes what this installs and keeps the data.
set -eu
cd "$(dirname "$0")/.."
TOP=$PWD
ROOT=${SFY_ROOT:-}
ROOT=${ROOT%/}
BUILD_BIN=${SFY_BIN_DIR:-$TOP/build/bin}
BUILD_WEB=${SFY_WEB_DIR:-$TOP/build/web}
PORT=${SFY_HTTP_PORT:-8080}
ADDRESS=${SFY_HTTP_ADDRESS:-127.0.0.1}
APP=$ROOT/usr/local/Modbay/skyFerry
PROGRAMS="sfy-cgi sfy-web sfy-metrics sfy-admin porterd sfy-services"

fail() { echo "install: $*" >&2; exit 1; }
for prog in $PROGRAMS; do
  [ -x "$BUILD_BIN/$prog" ] || fail "$BUILD_BIN/$prog is missing; build first (./scripts/build.sh)"
done
[ -d "$BUILD_WEB" ] || fail "$BUILD_WEB is missing; build first (./scripts/build.sh)"
RCLONE=$(command -v rclone || true)

mkdir -p "$APP/bin" "$APP/share" "$ROOT/etc/pam.d" "$ROOT/etc/systemd/system"
mkdir -p -m 700 "$APP/database" "$APP/etc"

# Programs: copied beside their old version, then renamed over it, so a
# running program keeps its file and a new start gets the new one.
for prog in $PROGRAMS; do
  cp "$BUILD_BIN/$prog" "$APP/bin/.$prog.new"
  chmod 755 "$APP/bin/.$prog.new"
  mv -f "$APP/bin/.$prog.new" "$APP/bin/$prog"
done
# The system rclone, unless a program of its own is already there.
if [ -n "$RCLONE" ] && { [ -L "$APP/bin/rclone" ] || [ ! -e "$APP/bin/rclone" ]; }; then
  ln -sfn "$RCLONE" "$APP/bin/rclone"
fi

# Web files: the new tree is made complete first, then swapped in.
rm -rf "$APP/.web.new" "$APP/.web.old"
cp -R "$BUILD_WEB" "$APP/.web.new"
if [ -d "$APP/web" ]; then mv "$APP/web" "$APP/.web.old"; fi
mv "$APP/.web.new" "$APP/web"
rm -rf "$APP/.web.old"

# The site, the PAM service and the service unit.
cp deploy/lighttpd/skyferry.conf "$APP/share/.lighttpd-skyferry.conf.new"
mv -f "$APP/share/.lighttpd-skyferry.conf.new" "$APP/share/lighttpd-skyferry.conf"
URL=$(SFY_ROOT="$ROOT" SFY_SITE_CONF="$APP/share/lighttpd-skyferry.conf" \
  ./scripts/web-site.sh "$APP/site" "$APP/bin" "$APP/web" "$ADDRESS" "$PORT")
cp deploy/pam.d/skyferry "$ROOT/etc/pam.d/.skyferry.new"
chmod 644 "$ROOT/etc/pam.d/.skyferry.new"
mv -f "$ROOT/etc/pam.d/.skyferry.new" "$ROOT/etc/pam.d/skyferry"
LIGHTTPD=$(command -v lighttpd || echo /usr/sbin/lighttpd)
cat > "$ROOT/etc/systemd/system/.skyferry-web.service.new" <<UNIT
[Unit]
Description=skyFerry web interface (lighttpd)
After=network.target

[Service]
ExecStart=$LIGHTTPD -D -f $APP/site/lighttpd.conf
Restart=on-failure

[Install]
WantedBy=multi-user.target
UNIT
mv -f "$ROOT/etc/systemd/system/.skyferry-web.service.new" "$ROOT/etc/systemd/system/skyferry-web.service"

# The scheduling agent's crontab line.
SFY_ROOT="$ROOT" SFY_AGENT_BINARY="$APP/bin/porterd" ./scripts/install-agent.sh >/dev/null

# On the real layout the service is started (or restarted for an upgrade).
if [ -z "$ROOT" ] && command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  systemctl daemon-reload
  systemctl enable skyferry-web.service >/dev/null 2>&1 || true
  systemctl restart skyferry-web.service || echo "install: skyferry-web.service did not start" >&2
fi
echo "install: skyFerry installed in ${ROOT:-/}; the web interface is served at $URL"
echo "install: start it with: $LIGHTTPD -D -f $APP/site/lighttpd.conf"
