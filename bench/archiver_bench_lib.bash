# Sourced by bench/unzip32_*.sh and bench/unarj32_*.sh: a sample tree, timing,
# ratios.
set -euo pipefail
bench_make_tree() {  # $1 = folder: ~24 MB of text-like and binary files in a few folders
    mkdir -p "$1/src/text" "$1/src/bin" "$1/src/mixed"
    python3 - "$1/src" <<'PY'
import random, sys, os
random.seed(42)
root = sys.argv[1]
words = "archive member header method table window block stream folder entry offset".split()
for i in range(12):
    with open(os.path.join(root, "text", "t%02d.txt" % i), "w") as f:
        f.write(" ".join(random.choice(words) for _ in range(150000)))
for i in range(4):
    with open(os.path.join(root, "bin", "b%02d.dat" % i), "wb") as f:
        f.write(bytes(random.getrandbits(8) if (j // 4096) % 3 else j % 251 for j in range(1500000)))
for i in range(200):
    with open(os.path.join(root, "mixed", "m%03d.txt" % i), "w") as f:
        f.write("line %d\n" % i * random.randint(10, 400))
PY
}
bench_time() {  # best of 3 wall-clock seconds of "$@"
    local best=""
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
        t1=$(date +%s.%N)
        best=$(python3 -c "a=$t1-$t0; b='$best'; print(a if b=='' or a<float(b) else b)")
    done
    echo "$best"
}
bench_ratio() {  # label ours peerName peer
    python3 -c "print('%-34s ours %7.3fs  %-6s %7.3fs  ratio %.2f' % ('$1', $2, '$3', $4, $2/$4))"
}

# --- Interleaved comparisons (bench_run.py): medians of at least 5 runs after a warm-up, CPU time,
# peak memory and peer / ours (above 1 = ours faster).
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BENCH_RUNS=${BENCH_RUNS:-7}
# bench_compare [--metric cpu] LABEL -- NAME PREP CMD [CWD] -- NAME PREP CMD [CWD] ...  (ours first)
bench_compare() {
    local opts=()
    while [[ ${1:-} == --metric ]]; do opts+=("$1" "$2"); shift 2; done
    python3 "$BENCH_DIR/bench_run.py" --runs "$BENCH_RUNS" "${opts[@]}" "$@"
}
bench_have() {  # true when every named tool is on PATH; otherwise says which is missing
    local t
    for t in "$@"; do command -v "$t" >/dev/null || { echo "skipped: $t not found"; return 1; }; done
}
# bench_make_corpus FOLDER: FOLDER/text (man-page text, one file a page) and FOLDER/bin (shared
# libraries of the system), BENCH_MB megabytes each (default 40).
bench_make_corpus() {
    local mb=${BENCH_MB:-40}
    mkdir -p "$1/text" "$1/bin"
    python3 - "$1" "$mb" <<'PY'
import gzip, os, sys
root, limit = sys.argv[1], int(sys.argv[2]) * 1000000
total, n = 0, 0
for d, _, files in sorted(os.walk("/usr/share/man")):
    for f in sorted(files):
        if total >= limit: break
        p = os.path.join(d, f)
        try:
            data = gzip.open(p).read() if f.endswith(".gz") else open(p, "rb").read()
        except OSError:
            continue
        n += 1
        with open(os.path.join(root, "text", "%05d_%s" % (n, f.removesuffix(".gz"))), "wb") as o:
            o.write(data)
        total += len(data)
total = 0
for d in ("/usr/lib/x86_64-linux-gnu", "/usr/lib"):
    for dirpath, _, files in sorted(os.walk(d)):
        for f in sorted(files):
            if total >= limit or ".so" not in f: continue
            p = os.path.join(dirpath, f)
            if os.path.islink(p) or not os.path.isfile(p): continue
            size = os.path.getsize(p)
            if size < 20000 or size > 8000000: continue
            dst = os.path.join(root, "bin", f)
            if os.path.exists(dst): continue
            with open(p, "rb") as i, open(dst, "wb") as o:
                o.write(i.read())
            total += size
PY
}
