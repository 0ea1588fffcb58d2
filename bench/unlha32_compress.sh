#!/bin/bash
# Compression by `unlha32 a` against lha (jlha-utils), and listing against lhasa.
#  1. One 40 MB file (man-page text, shared libraries) at -lh5-, -lh6-, -lh7-: median time and
#     peak memory of each, size ours / lha (below 1: ours is smaller), time lha / ours; then the
#     same with both tools pinned to one core, and ours on four cores and on every core against its
#     one-core time (the archives must be byte-identical); and both tools on two cores.
#  2. A tree of 5,000 files: ours on one core, on four and on every core (the archives must be
#     byte-identical), time one core / four cores, and lha's time / ours.
#  3. `unlha32 l` of that archive against `lhasa l` and `bsdtar tf`: peer time / ours.
# Tools run interleaved, one warm-up round and LZH_BENCH_RUNS (default 5) timed rounds.
# LZH_BENCH_LHA2=PROGRAM adds another LHA compressor, run as `PROGRAM aqo5 ARCHIVE FILES...` like lha,
# to sections 1, 1b and 2 with its own size ours / lha2 and time lha2 / ours.
# Usage: unlha32_compress.sh PROGRAM_FOLDER
set -euo pipefail
bin=$(cd "${1:?program folder}" && pwd)
runs=${LZH_BENCH_RUNS:-5}
size_mb=${LZH_BENCH_MB:-40}
for tool in "$bin/unlha32" lha python3 /usr/bin/time taskset; do
  command -v "$tool" >/dev/null || { echo "unlha32_compress: $tool not found, skipped"; exit 0; }
done
lha2=${LZH_BENCH_LHA2:-}
if [ -n "$lha2" ]; then
  lha2=$(command -v "$lha2") || { echo "unlha32_compress: LZH_BENCH_LHA2=$LZH_BENCH_LHA2 not found" >&2; exit 2; }
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/unlha32_compress.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

bytes=$((size_mb * 1000000))
{ find /usr/share/man -name '*.gz' 2>/dev/null | sort | xargs zcat 2>/dev/null || true; } | head -c $bytes > text.txt
if [ "$(stat -c %s text.txt)" -lt $bytes ]; then  # no manual pages: generated words in lines
  awk -v bytes=$bytes 'BEGIN { srand(1); for (i = 0; i < 4000; i++) { w = ""; n = 2 + int(rand() * 9);
    for (j = 0; j < n; j++) w = w sprintf("%c", 97 + int(rand() * 26)); words[i] = w }
    total = 0; while (total < bytes) { line = ""; n = 4 + int(rand() * 11);
    for (j = 0; j < n; j++) line = line (j ? " " : "") words[int(rand() * rand() * 4000)];
    print line; total += length(line) + 1 } }' > text.txt
fi
{ find /usr/lib -name '*.so*' -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null || true; } | head -c $bytes > binary.bin
python3 - <<'PY'
import os, random
random.seed(5)
text = open("text.txt", "rb").read(8_000_000)
binary = open("binary.bin", "rb").read(8_000_000)
for i in range(5000):
    d = os.path.join("tree", "d%02d" % (i % 50))
    os.makedirs(d, exist_ok=True)
    src = binary if i % 3 == 0 else text
    n = random.randint(500, 12000)
    o = random.randrange(0, len(src) - n)
    with open(os.path.join(d, "f%04d.%s" % (i, "bin" if i % 3 == 0 else "txt")), "wb") as f:
        f.write(src[o:o + n])
PY

python3 - "$bin" "$runs" "$lha2" <<'PY'
import os, shutil, statistics, subprocess, sys, time
bin_dir, runs, lha2 = sys.argv[1], int(sys.argv[2]), sys.argv[3]
front = f"{bin_dir}/unlha32"
cores = len(os.sched_getaffinity(0))

def run(argv, cwd="."):
    # Through /usr/bin/time, whose small process forks the tool: the peak memory is the tool's own.
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", os.path.abspath("peak.txt")] + argv, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"unlha32_compress: {' '.join(argv)} failed")
    return elapsed, int(open("peak.txt").read().split()[-1])

def measure(cmds):
    """cmds: name -> (prepare, argv, cwd). Interleaved rounds; medians and peak memory."""
    times = {k: [] for k in cmds}
    peak = {k: 0 for k in cmds}
    for round_ in range(runs + 1):
        for name, (prepare, argv, cwd) in cmds.items():
            prepare()
            t, m = run(argv, cwd)
            if round_:
                times[name].append(t)
                peak[name] = max(peak[name], m)
    return {k: statistics.median(v) for k, v in times.items()}, peak

def rm(*paths):
    return lambda: [os.remove(p) for p in paths if os.path.exists(p)]

def size(p):
    return os.path.getsize(p)

print("1. one %d MB file: ours (every core: %d) and lha%s" % (os.path.getsize("text.txt") // 1000000, cores,
                                                               " and lha2" if lha2 else ""))
print("%-14s %10s %10s %7s %16s %16s %8s" % ("file", "ours", "lha", "size×", "ours", "lha", "lha/ours"), end="")
print(" %10s %7s %16s %9s" % ("lha2", "size×2", "lha2", "lha2/ours") if lha2 else "")
for corpus in ("text.txt", "binary.bin"):
    for m in (5, 6, 7):
        ours, peer, peer2 = (os.path.abspath(f"{k}{m}.lzh") for k in ("u", "j", "k"))
        cmds = {
            "ours": (rm(ours), [front, "a", f"-o{m}", ours, corpus], "."),
            "lha": (rm(peer), ["lha", f"aqo{m}", peer, corpus], "."),
        }
        if lha2:
            cmds["lha2"] = (rm(peer2), [lha2, f"aqo{m}", peer2, corpus], ".")
        med, peak = measure(cmds)
        print("%-14s %10d %10d %7.3f %9.3fs %4.0fMB %9.3fs %4.0fMB %8.2f" % (
            f"{corpus[:4]} -lh{m}-", size(ours), size(peer), size(ours) / size(peer), med["ours"], peak["ours"] / 1024,
            med["lha"], peak["lha"] / 1024, med["lha"] / med["ours"]), end="")
        print(" %10d %7.3f %9.3fs %4.0fMB %9.2f" % (size(peer2), size(ours) / size(peer2), med["lha2"],
                                                   peak["lha2"] / 1024, med["lha2"] / med["ours"]) if lha2 else "")

one = str(sorted(os.sched_getaffinity(0))[0])
four = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:4])
nfour = min(4, cores)  # "four cores" where the machine has fewer: all of them
print("\n1b. the same on one core (both pinned to core %s): the cost per byte; and ours on %d cores (%s) and"
      " on every core: one core's time / theirs" % (one, nfour, four))
print("%-14s %10s %10s %8s %10s %10s %6s %6s" % ("file", "ours", "lha", "lha/ours", "ours %d" % nfour, "ours all", "1/%d" % nfour, "1/all"),
      end="")
print(" %10s %9s" % ("lha2", "lha2/ours") if lha2 else "")
for corpus in ("text.txt", "binary.bin"):
    for m in (5, 6, 7):
        ours, peer = os.path.abspath(f"u{m}.lzh"), os.path.abspath(f"j{m}.lzh")
        ours4, oursall = os.path.abspath(f"u{m}-4.lzh"), os.path.abspath(f"u{m}-all.lzh")
        peer2 = os.path.abspath(f"k{m}.lzh")
        cmds = {
            "ours": (rm(ours), ["taskset", "-c", one, front, "a", f"-o{m}", ours, corpus], "."),
            "lha": (rm(peer), ["taskset", "-c", one, "lha", f"aqo{m}", peer, corpus], "."),
            "ours4": (rm(ours4), ["taskset", "-c", four, front, "a", f"-o{m}", ours4, corpus], "."),
            "oursall": (rm(oursall), [front, "a", f"-o{m}", oursall, corpus], "."),
        }
        if lha2:
            cmds["lha2"] = (rm(peer2), ["taskset", "-c", one, lha2, f"aqo{m}", peer2, corpus], ".")
        med, peak = measure(cmds)
        if not open(ours, "rb").read() == open(ours4, "rb").read() == open(oursall, "rb").read():
            sys.exit(f"unlha32_compress: {corpus} -lh{m}- differs with the number of cores")
        print("%-14s %9.3fs %9.3fs %8.2f %9.3fs %9.3fs %6.2f %6.2f" % (
            f"{corpus[:4]} -lh{m}-", med["ours"], med["lha"], med["lha"] / med["ours"], med["ours4"], med["oursall"],
            med["ours"] / med["ours4"], med["ours"] / med["oursall"]), end="")
        print(" %9.3fs %9.2f" % (med["lha2"], med["lha2"] / med["ours"]) if lha2 else "")

two = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])
if cores > 2:
    print("\n1c. both on two cores (%s), as on a small machine: lha / ours" % two)
    print("%-14s %10s %10s %8s" % ("file", "ours", "lha", "lha/ours"), end="")
    print(" %10s %9s" % ("lha2", "lha2/ours") if lha2 else "")
    for corpus in ("text.txt", "binary.bin"):
        for m in (5, 6, 7):
            ours, peer, peer2 = (os.path.abspath(f"{k}{m}-2.lzh") for k in ("u", "j", "k"))
            cmds = {
                "ours": (rm(ours), ["taskset", "-c", two, front, "a", f"-o{m}", ours, corpus], "."),
                "lha": (rm(peer), ["taskset", "-c", two, "lha", f"aqo{m}", peer, corpus], "."),
            }
            if lha2:
                cmds["lha2"] = (rm(peer2), ["taskset", "-c", two, lha2, f"aqo{m}", peer2, corpus], ".")
            med, peak = measure(cmds)
            print("%-14s %9.3fs %9.3fs %8.2f" % (f"{corpus[:4]} -lh{m}-", med["ours"], med["lha"],
                                                med["lha"] / med["ours"]), end="")
            print(" %9.3fs %9.2f" % (med["lha2"], med["lha2"] / med["ours"]) if lha2 else "")

print("\n2. a tree of 5,000 files (-lh5-): ours on 1, %d and %d cores, and lha%s" % (nfour, cores, " and lha2" if lha2 else ""))
tree = os.path.abspath("tree")
names = ("1", "4", "all", "lha") + (("lha2",) if lha2 else ())
arcs = {k: os.path.abspath(f"tree-{k}.lzh") for k in names}
cmds = {
    "1": (rm(arcs["1"]), ["taskset", "-c", one, front, "a", "-r2", "-x1", arcs["1"], "*.*"], tree),
    "4": (rm(arcs["4"]), ["taskset", "-c", four, front, "a", "-r2", "-x1", arcs["4"], "*.*"], tree),
    "all": (rm(arcs["all"]), [front, "a", "-r2", "-x1", arcs["all"], "*.*"], tree),
    "lha": (rm(arcs["lha"]), ["lha", "aqo5", arcs["lha"]] + sorted(os.listdir(tree)), tree),
}
if lha2:
    cmds["lha2"] = (rm(arcs["lha2"]), [lha2, "aqo5", arcs["lha2"]] + sorted(os.listdir(tree)), tree)
med, peak = measure(cmds)
same = open(arcs["1"], "rb").read() == open(arcs["4"], "rb").read() == open(arcs["all"], "rb").read()
for k in names:
    print("%-10s %9.3fs %5.0fMB %10d bytes" % (k if k.startswith("lha") else (str(nfour) if k == "4" else k) + " core(s)",
                                              med[k], peak[k] / 1024,
                                              size(arcs[k])))
print("one core / %d cores %.2f, one core / every core %.2f, lha / ours (every core) %.2f" % (
    nfour, med["1"] / med["4"], med["1"] / med["all"], med["lha"] / med["all"]), end="")
print(", lha2 / ours (every core) %.2f, size ours / lha2 %.3f" % (
    med["lha2"] / med["all"], size(arcs["all"]) / size(arcs["lha2"])) if lha2 else "", end="")
print("; archives %s" % ("byte-identical" if same else "DIFFER"))

print("\n3. listing the 5,000 members")
cmds = {"ours": (lambda: None, [front, "l", arcs["all"]], ".")}
for peer, argv in (("lhasa", ["lhasa", "l", arcs["all"]]), ("bsdtar", ["bsdtar", "tf", arcs["all"]])):
    if shutil.which(peer):
        cmds[peer] = (lambda: None, argv, ".")
med, peak = measure(cmds)
print("  ".join("%s %.4fs %.0fMB" % (k, med[k], peak[k] / 1024) for k in cmds))
print("  ".join("%s/ours %.2f" % (k, med[k] / med["ours"]) for k in cmds if k != "ours"))
print(f"(median of {runs} interleaved runs after a warm-up; peak resident memory; ratios: peer time / ours,"
      " above 1 means ours is faster; size×: ours / lha%s, below 1 means ours is smaller)" % (
          " (size×2: ours / lha2)" if lha2 else ""))
if not same:
    sys.exit(1)
PY
