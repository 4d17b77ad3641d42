#!/usr/bin/env python3
"""Runs both benchmarks and prints the README's speed table: milliseconds per
frame over whole turns, the median of the repetitions with min-max beside it,
headed by the processor model and the commit measured.

    tools/bench_table.py [BUILD_DIR] [--repetitions N] [--cpu K]

BUILD_DIR defaults to build/release (built already). --cpu pins both runs to
one core with taskset, which steadies the figures on a shared machine.
"""

import argparse
import json
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

MODES = ["0 flat", "1 Gouraud", "2 light-spot map", "3 bump-mapped lighting", "4 stripes",
         "5 stripes × Gouraud", "6 stripes × light map", "7 stripes × bump lighting",
         "8 wireframe"]
FRAMES_PER_TURN = 256
ZOOMS = {0: "zoom 3.0", 1: "10 × zoom in", 2: "10 × zoom out"}


def processor():
    fields = {}
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        key, _, value = line.partition(":")
        fields.setdefault(key.strip(), value.strip())
        if not line.strip():
            break
    return (f"{fields.get('model name', 'unknown')} (family {fields.get('cpu family', '?')}, "
            f"model {fields.get('model', '?')}, stepping {fields.get('stepping', '?')})")


def commit(root):
    done = subprocess.run(["git", "-C", str(root), "describe", "--always", "--dirty"],
                          capture_output=True, text=True)
    return done.stdout.strip() or "unknown"


def run_bench(binary, repetitions, cpu):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        argv = [str(binary), "--benchmark_filter=BM_RenderTurn|BM_StartupBuilds|BM_TabRebuild",
                f"--benchmark_repetitions={repetitions}", f"--benchmark_out={out.name}",
                "--benchmark_out_format=json"]
        if cpu is not None and shutil.which("taskset"):
            argv = ["taskset", "-c", str(cpu)] + argv
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        report = json.load(open(out.name))
    runs = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        ms = entry["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[entry["time_unit"]]
        runs.setdefault(entry["run_name"], []).append(ms)
    return runs


def cell(values, per=1):
    values = [v / per for v in values]
    digits = 2 if statistics.median(values) >= 0.1 else 3
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default="build/release", type=Path)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None)
    args = parser.parse_args()
    bench = args.build_dir / "tools" / "bench"
    results = {isa: run_bench(bench / name, args.repetitions, args.cpu)
               for isa, name in (("sse41", "spinlab-bench"), ("sse2", "spinlab-bench-sse2"))}
    root = Path(__file__).resolve().parent.parent
    print(f"Measured on {processor()}, commit {commit(root)}: milliseconds per frame over "
          f"whole turns, median of {args.repetitions} repetitions (min–max).\n")
    columns = [("sse41", 0), ("sse2", 0), ("sse41", 1), ("sse2", 1), ("sse41", 2), ("sse2", 2)]
    print("| Mode | " + " | ".join(f"{isa}, {ZOOMS[z]}" for isa, z in columns) + " |")
    print("|---|" + "---|" * len(columns))
    for mode, label in enumerate(MODES):
        cells = [cell(results[isa][f"BM_RenderTurn/mode:{mode}/zoom:{z}"], FRAMES_PER_TURN)
                 for isa, z in columns]
        print(f"| {label} | " + " | ".join(cells) + " |")
    print()
    for name, label in (("BM_StartupBuilds", "All start-up builds"),
                        ("BM_TabRebuild", "One Tab rebuild")):
        print(f"{label}: sse41 {cell(results['sse41'][name])} ms, "
              f"sse2 {cell(results['sse2'][name])} ms.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
