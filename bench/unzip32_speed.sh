#!/bin/bash
# ZIP reading of unzip32 (the shell front of UNZIP32.so) against bsdtar, 7-Zip and unzip: extract
# and test of deflate archives of man-page text and of shared libraries (many members) and of one
# large member (decoded as a stream), bzip2 too (the man pages, and them in one member).  Interleaved
# runs, medians, peak memory, peer / ours (above 1 = unzip32 faster).  bsdtar has no test command:
# decoding to standard output stands for it.  unar joins them where it is installed.  $1 = the
# program's folder.  BENCH_MB (40) and BENCH_RUNS (7) scale it; BENCH_ONLY picks archives
# ("bzip2 bzip2large").
source "$(dirname "$0")/archiver_bench_lib.bash"
BIN=$(cd "${1:?program folder}" && pwd)
bench_have zip bsdtar 7zz unzip || exit 0
W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
bench_make_corpus "$W/src"
{ cat "$W"/src/bin/* || true; } | head -c $(( ${BENCH_MB:-40} * 1000000 )) > "$W/large.bin" || true
{ cat "$W"/src/text/* || true; } | head -c $(( ${BENCH_MB:-40} * 1000000 )) > "$W/large.txt" || true
(cd "$W/src" && zip -qr ../text.zip text && zip -qr ../bin.zip bin && zip -qr -Z bzip2 ../bzip2.zip text)
(cd "$W" && zip -q large.zip large.bin && zip -q -Z bzip2 bzip2large.zip large.txt)
U=$BIN/unzip32
for a in ${BENCH_ONLY:-text bin large bzip2 bzip2large}; do
    z=$W/$a.zip
    for o in o1 o2 o3 o4; do mkdir -p "$W/$o"; done
    unar_x=() unar_t=()
    if command -v unar >/dev/null; then
        unar_x=(-- unar "rm -rf '$W/o5'" "unar -q -f -o '$W/o5' '$z'") unar_t=(-- lsar "" "lsar -t '$z'")
    fi
    bench_compare "zip $a extract" \
        -- unzip32 "rm -rf '$W/o1'; mkdir '$W/o1'" "'$U' -x -j -o '$z' '$W/o1/'" \
        -- bsdtar "rm -rf '$W/o2'; mkdir '$W/o2'" "bsdtar -xf '$z' -C '$W/o2'" \
        -- 7zz "rm -rf '$W/o3'" "7zz x -y '$z' -o'$W/o3'" \
        -- unzip "rm -rf '$W/o4'" "unzip -qq -o '$z' -d '$W/o4'" "${unar_x[@]}"
    diff -r "$W/o2" "$W/o1" >/dev/null || { echo "unzip32 output differs from bsdtar's for $a" >&2; exit 1; }
    bench_compare "zip $a test" \
        -- unzip32 "" "'$U' -t '$z'" \
        -- bsdtar "" "bsdtar -xOf '$z'" \
        -- 7zz "" "7zz t '$z'" \
        -- unzip "" "unzip -tqq '$z'" "${unar_t[@]}"
done
