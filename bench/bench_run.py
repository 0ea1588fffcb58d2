#!/usr/bin/env python3
"""Runs our tool and its peers interleaved and prints medians, peak memory and peer / ours.

usage: bench_run.py [--runs N] [--metric wall|cpu] LABEL -- NAME PREP CMD [CWD] -- NAME PREP CMD [CWD] ...

The first tool is ours.  PREP is a shell command run untimed before every run ("" for none);
CMD is split like a shell word list and run directly (no shell, output to /dev/null), through
bench_spawn.c, so its time, CPU time and peak memory are its own.  One warm-up round, then N rounds (at least 5), each
round running every tool once in an order that rotates from round to round.  The ratio is the
peer's median divided by ours: above 1 means we are faster.
"""
import atexit
import os
import shutil
import shlex
import tempfile
import statistics
import subprocess
import sys
import time


def parse(argv):
    runs, metric = 5, "wall"
    while argv and argv[0].startswith("--") and argv[0] != "--":
        if argv[0] == "--runs":
            runs = max(5, int(argv[1]))
            argv = argv[2:]
        elif argv[0] == "--metric":
            metric = argv[1]
            argv = argv[2:]
        else:
            sys.exit("bench_run: unknown option " + argv[0])
    label, rest = argv[0], argv[1:]
    tools, group = [], None
    for a in rest:
        if a == "--":
            group = []
            tools.append(group)
        else:
            group.append(a)
    for g in tools:
        if len(g) not in (3, 4):
            sys.exit("bench_run: a tool is NAME PREP CMD [CWD]: %r" % g)
    return runs, metric, label, tools


def spawner():
    """bench_spawn.c built once into a temporary folder."""
    folder = tempfile.mkdtemp(prefix="bench_spawn.")
    atexit.register(shutil.rmtree, folder, True)
    exe = os.path.join(folder, "bench_spawn")
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench_spawn.c")
    subprocess.run(["cc", "-O2", "-o", exe, src], check=True)
    return exe


SPAWN = None


def run_once(tool):
    name, prep, cmd = tool[0], tool[1], tool[2]
    cwd = tool[3] if len(tool) > 3 else "-"
    if prep:
        subprocess.run(prep, shell=True, check=True, stdout=subprocess.DEVNULL)
    out = subprocess.run([SPAWN, cwd] + shlex.split(cmd), check=True, capture_output=True, text=True).stdout.split()
    wall, cpu, rss, status = int(out[0]) / 1e9, int(out[1]) / 1e6, int(out[2]) / 1024.0, int(out[3])
    if status != 0:
        sys.exit("bench_run: %s failed with status %d: %s" % (name, status, cmd))
    return wall, cpu, rss


def main():
    global SPAWN
    runs, metric, label, tools = parse(sys.argv[1:])
    SPAWN = spawner()
    samples = {t[0]: [] for t in tools}
    for t in tools:  # warm-up
        run_once(t)
    for r in range(runs):
        order = tools[r % len(tools):] + tools[:r % len(tools)]
        for t in order:
            samples[t[0]].append(run_once(t))
    ours = tools[0][0]
    key = 0 if metric == "wall" else 1

    def median(name, i):
        return statistics.median(s[i] for s in samples[name])

    base = median(ours, key)
    print("%s  (%d runs, medians; peer/ours of %s time, above 1 = ours faster)" % (label, runs, metric))
    best_peer = None
    for t in tools:
        name = t[0]
        m = median(name, key)
        ratio = m / base if base > 0 else float("inf")
        peak = max(s[2] for s in samples[name])
        print("  %-14s wall %9.2f ms  cpu %9.2f ms  peak %7.1f MiB  peer/ours %6.2f" %
              (name, median(name, 0) * 1e3, median(name, 1) * 1e3, peak, ratio))
        if name != ours and (best_peer is None or m < best_peer[1]):
            best_peer = (name, m)
    if best_peer:
        print("  => %s vs fastest peer (%s): %.2f" % (ours, best_peer[0], best_peer[1] / base if base else 0))


if __name__ == "__main__":
    main()
