#!/bin/bash
# Start-up with a settings file of 100,000 keys against start-up with an empty one: the program
# (tansu32 --dump-screen) and a library front (unzip32 -l), which reads the file for [Drives].
# Runs interleaved after a warm-up; prints the medians, their ratio and the peak memory.
# Usage: settings_startup.sh PROGRAM_FOLDER
set -euo pipefail
bin=$(cd "${1:?program folder}" && pwd)
runs=${SETTINGS_BENCH_RUNS:-7}
keys=${SETTINGS_BENCH_KEYS:-100000}
for tool in "$bin/tansu32" "$bin/unzip32"; do
  [ -x "$tool" ] || { echo "settings_startup: $tool not found, skipped"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/settings_startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty/Kinoko" "$work/big/Kinoko"
: > "$work/empty/Kinoko/Tansu32.ini"
awk -v n="$keys" 'BEGIN { print "[Drives]"; for (i = 0; i < n / 2; i++) print "Key" i "=/value/" i;
  print "[ViewMode]"; for (i = 0; i < n / 2; i++) print "Junk" i "=" i; print "TabColumn=8" }' \
  > "$work/big/Kinoko/Tansu32.ini"
(cd "$work" && printf 'a\n' > a.txt && zip -q a.zip a.txt)

run() {  # config, command...: wall time in ns
  local s=$(date +%s%N)
  XDG_CONFIG_HOME="$work/$1" QT_QPA_PLATFORM=offscreen "${@:2}" >/dev/null 2>&1
  echo $(( $(date +%s%N) - s ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak() {  # config, command...: peak resident memory in KiB
  if [ -x /usr/bin/time ]; then
    XDG_CONFIG_HOME="$work/$1" QT_QPA_PLATFORM=offscreen /usr/bin/time -f %M "${@:2}" 2>&1 >/dev/null | tail -1
  else echo "-"; fi
}

printf '%-22s %12s %12s %8s %12s %12s\n' command "empty ms" "${keys} ms" ratio "empty KiB" "${keys} KiB"
for name in tansu32 unzip32; do
  if [ $name = tansu32 ]; then cmd=("$bin/tansu32" --dump-screen); else cmd=("$bin/unzip32" -l "$work/a.zip"); fi
  run empty "${cmd[@]}" >/dev/null; run big "${cmd[@]}" >/dev/null  # warm-up
  : > "$work/t_empty"; : > "$work/t_big"
  for _ in $(seq "$runs"); do
    run empty "${cmd[@]}" >> "$work/t_empty"
    run big "${cmd[@]}" >> "$work/t_big"
  done
  e=$(median < "$work/t_empty"); b=$(median < "$work/t_big")
  printf '%-22s %12.1f %12.1f %8.2f %12s %12s\n' "$name" "$(awk -v t=$e 'BEGIN { print t / 1e6 }')" \
    "$(awk -v t=$b 'BEGIN { print t / 1e6 }')" "$(awk -v a=$b -v c=$e 'BEGIN { print a / c }')" \
    "$(peak empty "${cmd[@]}")" "$(peak big "${cmd[@]}")"
done
echo "(medians of $runs runs; ratio = time with the large file / time with the empty one)"
