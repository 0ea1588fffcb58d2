#!/bin/bash
# Decoding speed of the LZH code on the same -lh5- and -lh6- members: lzhcat (the codecs
# streamed to standard output), `unlha32 x` and `unlha32 t` (the library), against bsdtar,
# lhasa and 7-Zip.
# The tools run interleaved, one warm-up round then LZH_BENCH_RUNS (default 7) timed rounds;
# the table shows median seconds and peak memory, and the ratios peer time / our time (above 1:
# ours is faster). "lzhcat/x" and "lzhcat/t" compare the library's commands with the bare codecs.
# Usage: lzh_decode.sh PROGRAM_FOLDER   (the folder holding lzhcat and unlha32)
set -euo pipefail
bin=$(cd "${1:?program folder}" && pwd)
size_mb=${LZH_BENCH_MB:-30}
runs=${LZH_BENCH_RUNS:-7}
for tool in "$bin/lzhcat" "$bin/unlha32" lha python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "lzh_decode: $tool not found, skipped"; exit 0; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lzh_decode.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Corpus: words in lines (text) and program files of the system (binary).
awk -v bytes=$((size_mb * 1000000)) 'BEGIN {
  srand(1); for (i = 0; i < 4000; i++) { w = ""; n = 2 + int(rand() * 9);
    for (j = 0; j < n; j++) w = w sprintf("%c", 97 + int(rand() * 26)); words[i] = w }
  total = 0; while (total < bytes) { line = ""; n = 4 + int(rand() * 11);
    for (j = 0; j < n; j++) line = line (j ? " " : "") words[int(rand() * rand() * 4000)];
    print line; total += length(line) + 1 } }' > text.txt
find /usr/lib /usr/bin -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null | head -c $((size_mb * 1000000)) > binary.bin || true

echo "lzh_decode: compressing ${size_mb} MB text and binary with lha (-lh5-, -lh6-) ..."
lha a2o5q lh5.lzh text.txt binary.bin >/dev/null
lha a2o6q lh6.lzh text.txt binary.bin >/dev/null

python3 - "$bin" "$runs" <<'PY'
import os, shutil, statistics, sys, time

bin_dir, runs = sys.argv[1], int(sys.argv[2])
peers = [p for p in ("bsdtar", "lhasa", "7zz") if shutil.which(p)]

def commands(archive, member):
    # Every tool writes the member: to a file (x, bsdtar -x) or to standard output into a file.
    cmds = {
        "lzhcat": ([f"{bin_dir}/lzhcat", archive, member], "out.cat"),
        "x": ([f"{bin_dir}/unlha32", "x", "-gn0", archive, "ox/", member], None),
        "t": ([f"{bin_dir}/unlha32", "t", "-gn0", archive, member], None),
        "bsdtar": (["bsdtar", "-xf", archive, "-C", "ob", member], None),
        "lhasa": (["lhasa", "-pq", archive, member], "out.lhasa"),
        "7zz": (["7zz", "e", "-so", archive, member], "out.7zz"),
    }
    return {k: v for k, v in cmds.items() if k in ("lzhcat", "x", "t") or k in peers}

def run(argv, stdout_file):
    for d in ("ox", "ob"):
        shutil.rmtree(d, ignore_errors=True)
        os.mkdir(d)
    # Through /usr/bin/time, whose small process forks the tool: the peak memory is the tool's own
    # (a process started from here would inherit this one's peak).
    target = stdout_file or os.devnull
    actions = [(os.POSIX_SPAWN_OPEN, 1, target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    timed = ["/usr/bin/time", "-f", "%M", "-o", "../peak.txt"] + argv
    pid = os.posix_spawnp(timed[0], timed, os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    with open("../peak.txt") as f:
        peak_kb = int(f.read().split()[-1])
    if status != 0:
        sys.exit(f"lzh_decode: {' '.join(argv)} failed")
    return elapsed, peak_kb

def same(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()

# The fronts make a path of any argument that names a file in the current folder: the tools run
# in a folder without the members.
os.mkdir("run")
os.chdir("run")
cols = ["lzhcat", "x", "t"] + peers
print("%-18s" % "member" + "".join("%16s" % c for c in cols) + "%10s%10s" % ("lzhcat/x", "lzhcat/t")
      + "".join("%12s" % f"{p}/x" for p in peers) + ("%12s" % "bsdtar/t" if "bsdtar" in peers else ""))
status = 0
for archive in ("lh5.lzh", "lh6.lzh"):
    for member in ("text.txt", "binary.bin"):
        cmds = commands("../" + archive, member)
        times = {k: [] for k in cmds}
        memory = {k: 0 for k in cmds}
        for round_ in range(runs + 1):
            for name, (argv, stdout_file) in cmds.items():
                elapsed, rss = run(argv, stdout_file)
                if name == "x" and not same(f"ox/{member}", "../" + member):
                    print(f"lzh_decode: unlha32 x output differs for {archive} {member}"); status = 1
                if name == "lzhcat" and not same("out.cat", "../" + member):
                    print(f"lzh_decode: lzhcat output differs for {archive} {member}"); status = 1
                if round_ > 0:
                    times[name].append(elapsed)
                    memory[name] = max(memory[name], rss)
        med = {k: statistics.median(v) for k, v in times.items()}
        row = "%-18s" % f"{archive[:3]} {member}"
        row += "".join("%16s" % ("%.3fs %5.1fMB" % (med[c], memory[c] / 1024)) for c in cols)
        row += "%10.2f%10.2f" % (med["lzhcat"] / med["x"], med["lzhcat"] / med["t"])
        row += "".join("%12.2f" % (med[p] / med["x"]) for p in peers)
        if "bsdtar" in peers:
            row += "%12.2f" % (med["bsdtar"] / med["t"])
        print(row)
print(f"(median of {runs} interleaved runs after a warm-up; peak resident memory; ratios: the other "
      "tool's time / ours, above 1 means ours is faster)")
sys.exit(status)
PY
