#!/bin/sh
# Source checks that the compiler does not make: every C and C++ file is laid
# out as clang-format (.clang-format) makes it, no code calls a function
# that writes past a buffer, reads numbers without reporting errors, keeps
# hidden state or runs a command line through a shell it builds itself, and
# every file includes only what its module's row of the module table allows
# (scripts/check-includes.sh).
# Exits non-zero and names each offending file and line.
set -eu
cd "$(dirname "$0")/.."

files=$(git ls-files '*.cc' '*.h' '*.c')
status=0

if ! clang-format --dry-run -Werror $files; then
  echo "check-source: run clang-format -i on the files above" >&2
  status=1
fi

# The banned calls: the unbounded string writers, the number readers without
# error reports, the tokenizer with hidden state, and the shell runners.
banned='(^|[^A-Za-z0-9_.>])(sprintf|vsprintf|strcpy|strcat|gets|strtok|atoi|atol|atoll|system|popen)[[:space:]]*\('
for f in $files; do
  # Comments may name a banned call; only code is checked.
  hits=$(sed -e 's://.*$::' "$f" | grep -nE "$banned" || true)
  if [ -n "$hits" ]; then
    echo "$hits" | sed "s|^|$f:|" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || echo "check-source: banned calls above (use snprintf, std::string, Parse_Int, Run_Shell_Command)" >&2

sh scripts/check-includes.sh || status=1
exit "$status"
