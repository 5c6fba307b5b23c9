#!/usr/bin/env python3
"""Times whole `kiv run` processes against the hand-written yardstick programs of the same
workloads, run by the interpreter and with native walks (`--native`, its library cached): alternating
runs, CPU time (user + system) of each process, the median of the pairwise ratios, and the CPU time
a native build adds to a run. Prints the README's table.

    bench/compare.py [--build DIR] [--kiv PROGRAM] [--rounds N] [w1 w2 w3]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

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


def timed(command, environment=None):
    """CPU seconds (its children's included) and peak resident KiB of one process, its stdout
    discarded."""
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(command, stdout=null, stderr=null, env=environment)
        _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def native_build_seconds(run, rounds):
    """CPU seconds a native build adds to a run (the C compiler's time included): a short run
    with an empty cache folder against the same run with the library cached."""
    short = run[:run.index("--final")] + ["--final", "0.01"] + run[run.index("--final") + 2:]
    extra = []
    for _ in range(rounds):
        with tempfile.TemporaryDirectory() as cache:
            environment = dict(os.environ, XDG_CACHE_HOME=cache)
            cold, _ = timed(short, environment)
            warm, _ = timed(short, environment)
        extra.append(cold - warm)
    return statistics.median(extra)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--kiv", help="the kiv program to time (default: BUILD/src/kiv)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("workloads", nargs="*", default=sorted(WORKLOADS))
    args = parser.parse_args()
    kiv = args.kiv or os.path.join(args.build, "src", "kiv")
    yardstick = os.path.join(args.build, "bench", "yardstick")

    print("| workload | yardstick (s) | interpreter (s) | ratio | native (s) | ratio "
          "| native build (s) | peak memory interpreter / native |")
    print("|---|---|---|---|---|---|---|---|")
    for name in args.workloads:
        title, options = WORKLOADS[name]
        run = [kiv, "run", os.path.join(HERE, "models", name + ".kim"), "--method", "rk4",
               "--print", "0.1"] + options
        native = run + ["--native"]
        timed(native)  # the library built and cached before the timed runs
        ratios, native_ratios, ours, natives, theirs = [], [], [], [], []
        memory, native_memory = 0, 0
        for _ in range(args.rounds):
            reference, _ = timed([yardstick, name])
            seconds, peak = timed(run)
            native_seconds, native_peak = timed(native)
            theirs.append(reference)
            ours.append(seconds)
            natives.append(native_seconds)
            ratios.append(seconds / reference)
            native_ratios.append(native_seconds / reference)
            memory = max(memory, peak)
            native_memory = max(native_memory, native_peak)
        print("| %s | %.3f | %.3f | %.2fx | %.3f | %.2fx | %.2f | %.1f / %.1f MiB |" % (
            title, statistics.median(theirs), statistics.median(ours),
            statistics.median(ratios), statistics.median(natives),
            statistics.median(native_ratios), native_build_seconds(native, args.rounds),
            memory / 1024.0, native_memory / 1024.0))


if __name__ == "__main__":
    main()
