#!/bin/bash
# Peak memory (and time) of listing, testing and extracting archives of many small members:
# unzip32, unlha32 and unarj32 against bsdtar, 7-Zip, unzip, lhasa and arj on a ZIP, an LZH
# (-lh5-, made by lha) and an ARJ archive of the same tree.  Interleaved runs, medians, peak
# memory, peer / ours (above 1 = ours faster).  bsdtar has no test command: decoding to standard
# output stands for it.  $1 = the program's folder.  BENCH_MEMBERS (30000) sets the number of
# members, BENCH_RUNS (7) the runs.  BENCH_MEMBERS_MORE (e.g. 100000), when set, also gives the
# bytes each member adds to the peak of l/t/x: the median peaks of both archives' runs compared.
source "$(dirname "$0")/archiver_bench_lib.bash"
BIN=$(cd "${1:?program folder}" && pwd)
bench_have zip lha bsdtar || exit 0
N=${BENCH_MEMBERS:-30000}
W=$(mktemp -d); trap 'rm -rf "$W"' EXIT
have_arj=0
command -v arj >/dev/null && have_arj=1
# make_set COUNT FOLDER: FOLDER/t.zip, t.lzh (and t.arj) of COUNT members of 27-135 bytes.
make_set() {
    python3 - "$2/src/tree" "$1" <<'PY2'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, "dir%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "member_%06d.txt" % i), "w") as f:
        f.write(("line %d of a small member\n" % i) * (1 + i % 5))
PY2
    echo "many_members_memory: $1 members, archiving ..."
    (cd "$2/src" && zip -qr ../t.zip tree && lha a2o5q ../t.lzh tree >/dev/null)
    if [[ $have_arj == 1 ]]; then (cd "$2/src" && arj a -r -y ../t.arj tree >/dev/null) || have_arj=0; fi
    rm -rf "$2/src"
}
make_set "$N" "$W"
has() { command -v "$1" >/dev/null; }
fresh() { echo "rm -rf '$W/$1'; mkdir '$W/$1'"; }

z=$W/t.zip
list=(-- unzip32 "" "'$BIN/unzip32' -l '$z'" -- bsdtar "" "bsdtar -tvf '$z'")
test=(-- unzip32 "" "'$BIN/unzip32' -t '$z'" -- bsdtar "" "bsdtar -xOf '$z'")
extract=(-- unzip32 "$(fresh o1)" "'$BIN/unzip32' -x -o '$z' '$W/o1/'" -- bsdtar "$(fresh o2)" "bsdtar -xf '$z'" "$W/o2")
if has 7zz; then
    list+=(-- 7zz "" "7zz l '$z'") test+=(-- 7zz "" "7zz t '$z'")
    extract+=(-- 7zz "rm -rf '$W/o3'" "7zz x -y '$z' -o'$W/o3'")
fi
if has unzip; then
    list+=(-- unzip "" "unzip -l '$z'") test+=(-- unzip "" "unzip -tqq '$z'")
    extract+=(-- unzip "rm -rf '$W/o4'" "unzip -qq -o '$z' -d '$W/o4'")
fi
bench_compare "zip $N members list" "${list[@]}"
bench_compare "zip $N members test" "${test[@]}"
bench_compare "zip $N members extract" "${extract[@]}"

z=$W/t.lzh
list=(-- unlha32 "" "'$BIN/unlha32' l '$z'" -- bsdtar "" "bsdtar -tvf '$z'")
test=(-- unlha32 "" "'$BIN/unlha32' t -gn0 '$z'" -- bsdtar "" "bsdtar -xOf '$z'")
extract=(-- unlha32 "$(fresh o1)" "'$BIN/unlha32' x -gn0 '$z' '$W/o1/'" -- bsdtar "$(fresh o2)" "bsdtar -xf '$z'" "$W/o2")
if has lhasa; then
    list+=(-- lhasa "" "lhasa l '$z'") test+=(-- lhasa "" "lhasa tq '$z'")
    extract+=(-- lhasa "$(fresh o3)" "lhasa xq '$z'" "$W/o3")
fi
bench_compare "lzh $N members list" "${list[@]}"
bench_compare "lzh $N members test" "${test[@]}"
bench_compare "lzh $N members extract" "${extract[@]}"

if [[ $have_arj == 1 ]]; then
    z=$W/t.arj
    list=(-- unarj32 "" "'$BIN/unarj32' l '$z'" -- arj "" "arj l '$z'")
    test=(-- unarj32 "" "'$BIN/unarj32' t '$z'" -- arj "" "arj t '$z'")
    extract=(-- unarj32 "$(fresh o1)" "'$BIN/unarj32' x -y '$z' '$W/o1/'" -- arj "$(fresh o2)" "arj x -y '$z'" "$W/o2")
    if has 7zz; then
        list+=(-- 7zz "" "7zz l '$z'") test+=(-- 7zz "" "7zz t '$z'")
        extract+=(-- 7zz "rm -rf '$W/o3'" "7zz x -y '$z' -o'$W/o3'")
    fi
    bench_compare "arj $N members list" "${list[@]}"
    bench_compare "arj $N members test" "${test[@]}"
    bench_compare "arj $N members extract" "${extract[@]}"
fi

# Bytes a member adds to the peak: median peaks (KiB, ru_maxrss) at both counts.
if [[ -n ${BENCH_MEMBERS_MORE:-} ]]; then
    M=$BENCH_MEMBERS_MORE
    mkdir "$W/more"
    make_set "$M" "$W/more"
    cc -O2 -o "$W/spawn" "$BENCH_DIR/bench_spawn.c"
    peak() {  # median peak in KiB of BENCH_RUNS runs of the command (output folder $W/o made fresh)
        local i peaks=()
        for ((i = 0; i < BENCH_RUNS; ++i)); do
            rm -rf "$W/o" && mkdir "$W/o"
            peaks+=("$("$W/spawn" "$W/o" "$@" | awk '{print $3}')")
        done
        printf '%s\n' "${peaks[@]}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
    }
    per_member() {  # LABEL COMMAND-WORDS... with ARCHIVE standing for the archive
        local label=$1 a b
        shift
        a=$(peak "${@//ARCHIVE/$W/$ext}")
        b=$(peak "${@//ARCHIVE/$W/more/$ext}")
        python3 -c "print('  %-18s peak %7.1f MiB at $N, %7.1f MiB at $M: %5.0f bytes a member' % ('$label', $a / 1024, $b / 1024, ($b - $a) * 1024 / ($M - $N)))"
    }
    echo "bytes a member adds ($N -> $M members, medians of $BENCH_RUNS runs):"
    ext=t.zip
    per_member "unzip32 -l" "$BIN/unzip32" -l ARCHIVE
    per_member "unzip32 -t" "$BIN/unzip32" -t ARCHIVE
    per_member "unzip32 -x" "$BIN/unzip32" -x -o ARCHIVE "$W/o/"
    ext=t.lzh
    per_member "unlha32 l" "$BIN/unlha32" l ARCHIVE
    per_member "unlha32 t" "$BIN/unlha32" t -gn0 ARCHIVE
    per_member "unlha32 x" "$BIN/unlha32" x -gn0 ARCHIVE "$W/o/"
    if [[ $have_arj == 1 ]]; then
        ext=t.arj
        per_member "unarj32 l" "$BIN/unarj32" l ARCHIVE
        per_member "unarj32 t" "$BIN/unarj32" t ARCHIVE
        per_member "unarj32 x" "$BIN/unarj32" x -y ARCHIVE "$W/o/"
    fi
fi
