# Sourced by scripts/install-agent.sh and scripts/uninstall.sh (not run by
# itself): the one way root's crontab loses the agent's line.

# write_agent_crontab CRONTAB AGENT [LINE]
# Writes CRONTAB anew by way of a temporary dot file (which cron passes
# over) renamed over it: every line of the old one (if any) but the
# agent's (the command after the five time fields is exactly AGENT), then
# LINE when given.  Mode 0600.  Exits the script on a failure (set -e).
write_agent_crontab() {
  _crontab=$1
  _agent=$2
  _tmp=$(mktemp "$(dirname "$_crontab")/.root.XXXXXX")
  trap 'rm -f "$_tmp"' EXIT
  if [ -f "$_crontab" ]; then
    awk -v agent="$_agent" '{
      cmd = $0
      for (i = 0; i < 5; i++) sub(/^[ \t]*[^ \t]+[ \t]+/, "", cmd)
      sub(/[ \t]+$/, "", cmd)
      if (cmd != agent) print
    }' "$_crontab" > "$_tmp"
  fi
  if [ $# -ge 3 ]; then echo "$3" >> "$_tmp"; fi
  chmod 600 "$_tmp"
  mv "$_tmp" "$_crontab"
  trap - EXIT
}
