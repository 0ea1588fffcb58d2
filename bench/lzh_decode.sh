#!/bin/bash
# LZH decoding of `unlha32 x` and `unlha32 t` (and of lzhcat, the codecs streamed to standard
# output) against bsdtar, lhasa and 7-Zip: -lh5-, -lh6- and -lh7- archives made by lha of man-page
# text and of shared libraries (many members each) and of one large member.  Interleaved runs,
# medians, peak memory, peer / ours (above 1 = ours faster).  bsdtar has no test command: decoding
# to standard output stands for it.  $1 = the program's folder (holding unlha32 and lzhcat).
# BENCH_MB (40) sizes the trees, LZH_LARGE_MB (30) the large member, BENCH_RUNS (7) the runs.
source "$(dirname "$0")/archiver_bench_lib.bash"
BIN=$(cd "${1:?program folder}" && pwd)
bench_have lha bsdtar || exit 0
peers=()
for p in lhasa 7zz; do command -v "$p" >/dev/null && peers+=("$p"); done
W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
bench_make_corpus "$W/src"
{ cat "$W"/src/bin/* || true; } | head -c $(( ${LZH_LARGE_MB:-30} * 1000000 )) > "$W/src/large.bin" || true
echo "lzh_decode: compressing with lha (-lh5-, -lh6-, -lh7-) ..."
for m in 5 6 7; do
    (cd "$W/src" && lha a2o${m}q "../text$m.lzh" text >/dev/null && lha a2o${m}q "../bin$m.lzh" bin >/dev/null &&
        lha a2o${m}q "../large$m.lzh" large.bin >/dev/null)
done
U=$BIN/unlha32
for a in text bin large; do
    for m in 5 6 7; do
        z=$W/$a$m.lzh
        extract=(-- unlha32 "rm -rf '$W/o1'; mkdir '$W/o1'" "'$U' x -gn0 '$z' '$W/o1/'"
                 -- bsdtar "rm -rf '$W/o2'; mkdir '$W/o2'" "bsdtar -xf '$z' -C '$W/o2'")
        test=(-- unlha32 "" "'$U' t -gn0 '$z'" -- bsdtar "" "bsdtar -xOf '$z'")
        for p in "${peers[@]}"; do
            case $p in
            lhasa) extract+=(-- lhasa "rm -rf '$W/o3'; mkdir '$W/o3'" "lhasa xq '$z'" "$W/o3")
                   test+=(-- lhasa "" "lhasa tq '$z'") ;;
            7zz) extract+=(-- 7zz "rm -rf '$W/o4'" "7zz x -y '$z' -o'$W/o4'")
                 test+=(-- 7zz "" "7zz t '$z'") ;;
            esac
        done
        bench_compare "lh$m $a extract" "${extract[@]}"
        diff -r "$W/o2" "$W/o1" >/dev/null || { echo "unlha32 x output differs from bsdtar's for lh$m $a" >&2; exit 1; }
        bench_compare "lh$m $a test" "${test[@]}"
        if [[ $a == large ]]; then
            bench_compare "lh$m $a to standard output" -- lzhcat "" "'$BIN/lzhcat' '$z' large.bin" \
                -- bsdtar "" "bsdtar -xOf '$z'"
        fi
    done
done
