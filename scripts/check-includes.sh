#!/bin/sh
# Holds every file's includes to the module table of CMakeLists.txt (the rows
# sfy_module, sfy_test_module and sfy_program), so that the includes and the
# declared dependencies agree:
#   - a file of a module's folder includes only headers of that folder and of
#     the modules on its row; a file of programs/ only those of its program's
#     row (a program without a row, none);
#   - only test files (names holding "test") include testsupport/ or another
#     test file;
#   - every module on a row is included by some file of that folder or
#     program, so the table names no dependency the code does not have.
# Includes of folders outside the repository (gtest/, json-c/) are not looked
# at, nor are the files of folders without a row (bench/, fuzz/).
# Exits non-zero and names each offending file, line and include.
set -eu
cd "$(dirname "$0")/.."

# "file:line:#include "dir/name.h"" for every include of a folder of ours.
includes=$(git ls-files '*.cc' '*.h' '*.c' |
  xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' /dev/null || true)
folders=$(git ls-files | sed -n 's:/.*::p' | sort -u | tr '\n' ' ')

printf '%s\n' "$includes" | awk -v folders="$folders" '
  # The table: sfy_module(NAME USED...) and the like, one row a line.
  FNR == NR {
    if (match($0, /^[[:space:]]*sfy_(module|test_module|program)\(/)) {
      row = $0
      sub(/^[[:space:]]*/, "", row)
      kind = row
      sub(/\(.*/, "", kind)
      sub(/^[^(]*\(/, "", row)
      sub(/\).*/, "", row)
      n = split(row, word, /[[:space:]]+/)
      name = word[1]
      if (kind == "sfy_program") {
        gsub(/-/, "_", name)
        name = "programs/" name
      } else if (kind == "sfy_test_module") {
        test_module[name] = 1
      }
      declared[name] = 1
      uses[name] = ""
      for (i = 2; i <= n; ++i) {
        if (word[i] == "") continue
        allowed[name, word[i]] = 1
        uses[name] = uses[name] " " word[i]
      }
    }
    next
  }
  BEGIN {
    split(folders, list, " ")
    for (i in list) ours[list[i]] = 1
  }
  function is_test(path) { sub(/.*\//, "", path); return path ~ /test/ }
  $0 != "" {
    # file:line:#include "dir/name.h"
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    header = rest; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
    target = header; sub(/\/.*/, "", target)
    folder = file; sub(/\/.*/, "", folder)
    if (!(target in ours)) next
    owner = folder
    if (folder == "programs") {
      owner = file; sub(/\.[a-z]+$/, "", owner)
      if (!(owner in declared)) uses[owner] = ""
    } else if (!(folder in declared)) {
      next
    }
    used[owner, target] = 1
    ok = (target == folder && folder != "programs") || ((owner, target) in allowed) ||
         (target == "testsupport" && is_test(file))
    if (!ok) {
      printf "%s:%s: includes %s, but %s may include only its own headers and those of:%s%s\n",
             file, line, header, owner, uses[owner], is_test(file) ? " testsupport" : "" > "/dev/stderr"
      bad = 1
    } else if (is_test(header) && !is_test(file)) {
      printf "%s:%s: includes the test file %s, which only tests may include\n",
             file, line, header > "/dev/stderr"
      bad = 1
    }
  }
  END {
    for (name in declared) {
      n = split(uses[name], word, " ")
      for (i = 1; i <= n; ++i) {
        if (!((name, word[i]) in used)) {
          printf "CMakeLists.txt: %s is declared to use %s, but no file of it includes a header of %s\n",
                 name, word[i], word[i] > "/dev/stderr"
          bad = 1
        }
      }
    }
    exit bad
  }
' CMakeLists.txt - || {
  echo "check-includes: keep the includes and the module table in CMakeLists.txt in step" >&2
  exit 1
}
