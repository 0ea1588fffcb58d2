#!/bin/bash
# ARJ reading of unarj32 (the shell front of UNARJ32.so) against 7-Zip and arj: extract and test of
# -m1 and -m4 archives of man-page text and shared libraries (many members) and of one large member.
# Interleaved runs, medians, peak memory, peer / ours (above 1 = unarj32 faster).  unar is left out:
# it fails on most members of these -m1 archives.
# $1 = the program's folder.  BENCH_MB (40) and BENCH_RUNS (7) scale it.
source "$(dirname "$0")/archiver_bench_lib.bash"
BIN=$(cd "${1:?program folder}" && pwd)
bench_have arj 7zz || exit 0
W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
bench_make_corpus "$W/src"
{ cat "$W"/src/bin/* || true; } | head -c $(( ${BENCH_MB:-40} * 1000000 )) > "$W/large.bin" || true
for m in 1 4; do
    (cd "$W/src" && arj a -r -m$m ../tree$m.arj >/dev/null)
    (cd "$W" && arj a -m$m large$m.arj large.bin >/dev/null)
done
A=$BIN/unarj32
for a in tree1 tree4 large1 large4; do
    f=$W/$a.arj
    bench_compare "arj $a extract" \
        -- unarj32 "rm -rf '$W/o1'; mkdir '$W/o1'" "'$A' x -c -y '$f' '$W/o1/'" \
        -- 7zz "rm -rf '$W/o2'" "7zz x -y '$f' -o'$W/o2'" \
        -- arj "rm -rf '$W/o3'; mkdir '$W/o3'" "arj x -y '$f'" "$W/o3"
    diff -r "$W/o2" "$W/o1" >/dev/null || { echo "unarj32 output differs from 7-Zip's for $a" >&2; exit 1; }
    bench_compare "arj $a test" \
        -- unarj32 "" "'$A' t '$f'" \
        -- 7zz "" "7zz t '$f'" \
        -- arj "" "arj t '$f'"
done
