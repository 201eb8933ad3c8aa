#!/bin/sh
# Runs the link command of a module check (see CMakeLists.txt) and, when it
# fails, says which module reached out of its boundary.
#   scripts/module-link.sh MODULE "USED..." LINK-COMMAND...
# Exits with the link command's status.
set -u
module=$1
used=$2
shift 2
"$@" && exit 0
status=$?
echo "module check: $module may call only into itself and ${used:-no other module};" \
  "an undefined reference above is a call out of it (see the module table in CMakeLists.txt)" >&2
exit "$status"
