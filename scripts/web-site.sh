#!/bin/sh
# Writes one lighttpd site for skyFerry into the folder SITE (made when
# missing): SITE/lighttpd.conf, which fills in the root prefix, the address
# and the port and includes deploy/lighttpd/skyferry.conf, SITE/presets.conf
# with the locations of the preset front ends (listed by BIN/sfy-services),
# and SITE/cgi-bin with one link per front-end URL to the programs of BIN.
#
#   usage: web-site.sh SITE BIN WEB ADDRESS PORT
#
# SFY_ROOT is the root prefix the programs see.  On an address other than
# loopback the site serves HTTPS only, with the certificate and key (one PEM
# file) named by SFY_TLS_PEM, or else with a self-signed one made here once at
# $SFY_ROOT/usr/local/Modbay/skyFerry/etc/https.pem.
# SFY_SITE_CONF names the site file to include (default: the repository's).
# Prints the base URL of the site.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 5 ]; then
  echo "usage: web-site.sh SITE BIN WEB ADDRESS PORT" >&2
  exit 2
fi
SITE=$1 BIN=$2 WEB=$3 ADDRESS=$4 PORT=$5
ROOT=${SFY_ROOT:-}
ROOT=${ROOT%/}
SITE_CONF=${SFY_SITE_CONF:-$here/deploy/lighttpd/skyferry.conf}

fail() { echo "web-site: $*" >&2; exit 1; }

# Values go into double-quoted lighttpd strings: refuse what would end one.
for value in "$SITE" "$BIN" "$WEB" "$ROOT" "$ADDRESS" "$SITE_CONF"; do
  case "$value" in
    *'"'* | *'\'* | *'
'*) fail "a path or address holds a quote, a backslash or a line break: $value" ;;
  esac
done
case "$PORT" in
  '' | *[!0-9]*) fail "the port must be a number: $PORT" ;;
esac
[ "$PORT" -ge 1 ] && [ "$PORT" -le 65535 ] || fail "the port must lie in 1..65535: $PORT"
for prog in sfy-cgi sfy-web sfy-metrics sfy-services; do
  [ -x "$BIN/$prog" ] || fail "$BIN/$prog is missing; build first (./scripts/build.sh)"
done
[ -d "$WEB" ] || fail "the web root $WEB is missing; build first (./scripts/build.sh)"

case "$ADDRESS" in
  127.* | ::1 | localhost) SCHEME=http ;;
  *) SCHEME=https ;;
esac

mkdir -p "$SITE/cgi-bin" "$SITE/log"
chmod 700 "$SITE/log"
ln -sfn "$BIN/sfy-cgi" "$SITE/cgi-bin/skyferry.cgi"
# The services with a preset front end, from the service table: each has
# its link and its location, which sets SFY_PRESET_CLOUD_TYPE.
presets=$("$BIN/sfy-services" presets) || fail "$BIN/sfy-services could not list the preset services"
preset_conf=$SITE/presets.conf
preset_tmp=$SITE/.presets.conf.tmp
echo "# Made by scripts/web-site.sh from sfy-services presets." > "$preset_tmp"
for preset in $presets; do
  case "$preset" in
    *[!A-Za-z0-9_]*) fail "a preset service name holds more than letters, digits and _: $preset" ;;
  esac
  ln -sfn "$BIN/sfy-cgi" "$SITE/cgi-bin/skyferry-$preset.cgi"
  {
    echo "\$HTTP[\"url\"] == \"/cgi-bin/skyferry-$preset.cgi\" {"
    echo "  setenv.add-environment += ( \"SFY_PRESET_CLOUD_TYPE\" => \"$preset\" )"
    echo "}"
  } >> "$preset_tmp"
done
mv "$preset_tmp" "$preset_conf"
ln -sfn "$BIN/sfy-web" "$SITE/cgi-bin/sfy-web.cgi"
ln -sfn "$BIN/sfy-metrics" "$SITE/cgi-bin/sfy-metrics.cgi"

conf=$SITE/lighttpd.conf
tmp=$SITE/.lighttpd.conf.tmp
{
  echo "# Made by scripts/web-site.sh; made again at every set-up."
  echo "var.sfy_root = \"$ROOT\""
  echo "var.sfy_address = \"$ADDRESS\""
  echo "var.sfy_port = $PORT"
  echo "var.sfy_web_dir = \"$WEB\""
  echo "var.sfy_cgi_dir = \"$SITE/cgi-bin\""
  echo "var.sfy_log_dir = \"$SITE/log\""
  echo "var.sfy_path = \"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\""
  echo "var.sfy_preset_conf = \"$preset_conf\""
  echo "include \"$SITE_CONF\""
  # Sanitizer settings of a test build, the shortened waits and moved clock
  # of a test (SFY_TEST_*, see platform/timing.h), and a time zone chosen
  # with TZ (else the programs use the system's) reach the programs too.
  test_names=$(env | sed -n 's/^\(SFY_TEST_[A-Z_]*\)=.*/\1/p')
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TZ $test_names; do
    eval "value=\${$name:-}"
    case "$value" in
      *'"'* | *'\'*) ;;
      ?*) echo "setenv.add-environment += ( \"$name\" => \"$value\" )" ;;
    esac
  done
} > "$tmp"

if [ "$SCHEME" = https ]; then
  PEM=${SFY_TLS_PEM:-}
  if [ -z "$PEM" ]; then
    PEM=$ROOT/usr/local/Modbay/skyFerry/etc/https.pem
    if [ ! -s "$PEM" ]; then
      command -v openssl >/dev/null 2>&1 || fail "openssl is needed to make a certificate"
      mkdir -p "$(dirname "$PEM")"
      old_umask=$(umask)
      umask 077
      pem_tmp=$PEM.tmp.$$
      key_tmp=$PEM.key.$$
      openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj "/CN=$ADDRESS" \
        -keyout "$key_tmp" -out "$pem_tmp" >/dev/null 2>&1 || { rm -f "$pem_tmp" "$key_tmp"; fail "openssl could not make a certificate"; }
      cat "$key_tmp" >> "$pem_tmp"
      rm -f "$key_tmp"
      mv "$pem_tmp" "$PEM"
      umask "$old_umask"
    fi
  fi
  [ -r "$PEM" ] || fail "the certificate $PEM cannot be read"
  case "$PEM" in *'"'* | *'\'*) fail "the certificate path holds a quote or a backslash" ;; esac
  {
    echo "server.modules += ( \"mod_openssl\" )"
    echo "ssl.engine = \"enable\""
    echo "ssl.pemfile = \"$PEM\""
  } >> "$tmp"
fi
mv "$tmp" "$conf"

case "$ADDRESS" in
  *:*) echo "$SCHEME://[$ADDRESS]:$PORT/" ;;
  *) echo "$SCHEME://$ADDRESS:$PORT/" ;;
esac
