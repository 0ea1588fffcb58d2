#!/bin/bash
# Start-up of the shell fronts (unzip32, unarj32, unlha32) and lzhcat: CPU time and peak memory of
# listing (and, for lzhcat, printing) a one-member archive, against the peers doing the same.
# Interleaved runs, medians, peer / ours of CPU time (above 1 = ours faster).  $1 = the program's folder.
source "$(dirname "$0")/archiver_bench_lib.bash"
BIN=$(cd "${1:?program folder}" && pwd)
bench_have zip arj lha lhasa bsdtar 7zz || exit 0
W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
cd "$W"
printf 'hello\n' > a.txt
zip -q a.zip a.txt && arj a a.arj a.txt >/dev/null && lha aq a.lzh a.txt
bench_compare --metric cpu "start-up: unzip32 -l" \
    -- unzip32 "" "'$BIN/unzip32' -l '$W/a.zip'" \
    -- bsdtar "" "bsdtar -tf '$W/a.zip'" \
    -- 7zz "" "7zz l '$W/a.zip'" \
    -- unzip "" "unzip -l '$W/a.zip'"
bench_compare --metric cpu "start-up: unarj32 l" \
    -- unarj32 "" "'$BIN/unarj32' l '$W/a.arj'" \
    -- 7zz "" "7zz l '$W/a.arj'" \
    -- arj "" "arj l '$W/a.arj'"
bench_compare --metric cpu "start-up: unlha32 l" \
    -- unlha32 "" "'$BIN/unlha32' l '$W/a.lzh'" \
    -- lhasa "" "lhasa l '$W/a.lzh'" \
    -- bsdtar "" "bsdtar -tf '$W/a.lzh'" \
    -- 7zz "" "7zz l '$W/a.lzh'"
bench_compare --metric cpu "start-up: lzhcat" \
    -- lzhcat "" "'$BIN/lzhcat' '$W/a.lzh' a.txt" \
    -- lhasa "" "lhasa -pq '$W/a.lzh' a.txt" \
    -- bsdtar "" "bsdtar -xOf '$W/a.lzh' a.txt"
