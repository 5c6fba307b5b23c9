#!/usr/bin/env python3
"""Times whole `kiv run` processes against the hand-written yardstick programs of the same
workloads: alternating runs, CPU time (user + system) of each process, the median of the
pairwise ratios. Prints the README's table.

    bench/compare.py [--build DIR] [--kiv PROGRAM] [--rounds N] [w1 w2 w3]
"""
import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

WORKLOADS = {
    "w1": ("W1 Van der Pol, RK4, 1,014,640 steps",
           ["-m", "x", "-m", "v", "--interval", "0.001", "--final", "1000"]),
    "w2": ("W2 1,000 lags, RK4",
           ["-m", "u", "-m", "x1", "-m", "x500", "-m", "x1000", "--interval", "0.01",
            "--final", "50"]),
    "w3": ("W3 sampled PI + DC motor, RK4 + timer",
           ["-m", "r", "-m", "w", "-m", "u", "--interval", "0.0002", "--final", "120",
            "--timer-base", "0.001"]),
}


def timed(command):
    """CPU seconds and peak resident KiB of one process, its stdout discarded."""
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(command, stdout=null, stderr=null)
        _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--kiv", help="the kiv program to time (default: BUILD/src/kiv)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("workloads", nargs="*", default=sorted(WORKLOADS))
    args = parser.parse_args()
    kiv = args.kiv or os.path.join(args.build, "src", "kiv")
    yardstick = os.path.join(args.build, "bench", "yardstick")

    print("| workload | kiv run (s) | yardstick (s) | ratio | kiv peak memory |")
    print("|---|---|---|---|---|")
    for name in args.workloads:
        title, options = WORKLOADS[name]
        run = [kiv, "run", os.path.join(HERE, "models", name + ".kim"), "--method", "rk4",
               "--print", "0.1"] + options
        ratios, ours, theirs, memory = [], [], [], 0
        for _ in range(args.rounds):
            seconds, peak = timed(run)
            reference, _ = timed([yardstick, name])
            ours.append(seconds)
            theirs.append(reference)
            ratios.append(seconds / reference)
            memory = max(memory, peak)
        print("| %s | %.3f | %.3f | %.2fx | %.1f MiB |" % (
            title, statistics.median(ours), statistics.median(theirs),
            statistics.median(ratios), memory / 1024.0))


if __name__ == "__main__":
    main()
