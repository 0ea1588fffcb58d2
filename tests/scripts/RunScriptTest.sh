#!/usr/bin/env bash
# scripts/run.sh refuses a named archive that does not exist, before setting up or building
# anything, and never opens the sample in its place.
set -u
script="$1/scripts/run.sh"
failures=0
for named in "/no/such/folder/archive.lzh" "missing.lzh" "" "$1/res"; do
  out=$(cd "${TMPDIR:-/tmp}" && bash "$script" "$named" 2>&1)
  rc=$?
  if [ $rc -eq 0 ] || [ "$out" != "run.sh: $named: no such file" ]; then
    echo "FAIL: run.sh '$named' gave $rc: $out"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "run.sh reports archives that do not exist"
exit $failures
