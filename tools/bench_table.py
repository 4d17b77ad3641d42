#!/usr/bin/env python3
"""Runs both benchmarks and prints the README's speed tables: milliseconds per
frame over whole turns, the median of the repetitions with min-max beside it,
headed by the processor model and the commit measured. The first table is
one thread, both builds; the second the SSE4.1 build on 1, 2, 4, 8 and all
threads, with the speed-up over one thread, at zoom 3.0 and 10 presses in.

    tools/bench_table.py [BUILD_DIR] [--repetitions N] [--cpu K] [--sizes | --peer]

BUILD_DIR defaults to build/release (built already). --cpu pins the
one-thread runs to one core with taskset, which steadies the figures on a
shared machine (the threaded runs take every core); the speed-ups are over
those one-thread runs. The modes and their names come from the render tool
beside the benchmarks (spinlab-render --list-modes). --sizes prints, instead,
the tables of other pictures and of a model of many faces: the SSE4.1 build
over every eighth frame of the turn at zoom 3.0, at 800 x 450, 1920 x 1080
and 3840 x 2160 on one thread (pinned with --cpu) and on 8, and the knot
with 100 times its faces (spinlab-gen-model --rings 1200 --sides 120) at
1920 x 1080.

--peer prints, instead, spinlab beside the peer, the GL software rasterizer
that Debian ships (spinlab-peer-bench, built where OSMesa is installed):
milliseconds per frame and the ratio peer / spinlab in the modes both draw,
at 800 x 450, 1920 x 1080 and 3840 x 2160 with the knot and at 1920 x 1080
with knots of 10 and 100 times its faces, on one thread and on 8, both
pinned with taskset to the same cores (--cpu for one thread; 8 threads on
the 8 highest-numbered cores the process may use, or --cores LIST), with
the memory floor of each picture beside them. --step K times every K-th
frame of the turn (default 8 with --peer; 1 for whole turns).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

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


class Failure(Exception):
    """One line for the user, and the exit code."""

    def __init__(self, message, code=1):
        super().__init__(message)
        self.code = code


class OneLineParser(argparse.ArgumentParser):
    """argparse, with a refused argument in one line (no usage block)."""

    def error(self, message):
        raise Failure(message, 2)


def modes(render_tool):
    """[(number, name)] from the tool's --list-modes: "NUMBER same|varies NAME"."""
    try:
        done = subprocess.run([str(render_tool), "--list-modes"], capture_output=True, text=True)
    except OSError as error:
        raise Failure(f"{render_tool}: {error.strerror}")
    if done.returncode != 0:
        raise Failure(f"{render_tool} --list-modes failed (exit code {done.returncode}): "
                      f"{done.stderr.strip()}")
    rows = []
    for line in done.stdout.splitlines():
        number, column, name = (line.split(" ", 2) + ["", ""])[:3]
        if not number.isdigit() or column not in ("same", "varies") or not name:
            raise Failure(f"{render_tool} --list-modes: unexpected line {line!r}")
        rows.append((int(number), name))
    if not rows:
        raise Failure(f"{render_tool} --list-modes printed no modes")
    return rows


def run_bench(binary, repetitions, cpu, benchmarks, extra=()):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        argv = [str(binary), f"--benchmark_filter={benchmarks}",
                f"--benchmark_repetitions={repetitions}", f"--benchmark_out={out.name}",
                "--benchmark_out_format=json", *extra]
        if cpu is not None and shutil.which("taskset"):
            argv = ["taskset", "-c", str(cpu)] + argv
        try:
            done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        except OSError as error:
            raise Failure(f"{binary}: {error.strerror}")
        if done.returncode != 0:
            last = done.stderr.strip().splitlines()[-1:] or ["no message"]
            raise Failure(f"{binary.name} failed (exit code {done.returncode}): {last[0]}")
        report = json.load(open(out.name))
    runs = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        ms = entry["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[entry["time_unit"]]
        # A whole turn's benchmark says how many frames an iteration draws
        # (the renderer's TURN_FRAMES): its figure is per frame.
        runs.setdefault(entry["run_name"], []).append(ms / entry.get("frames/iteration", 1))
    return runs


def cell(values):
    digits = 2 if statistics.median(values) >= 0.1 else 3
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


def core_ranges(cores):
    """[0, 1, 2, 5] as "0-2, 5"."""
    spans, cores = [], sorted(cores)
    for core in cores:
        if spans and core == spans[-1][1] + 1:
            spans[-1][1] = core
        else:
            spans.append([core, core])
    return ", ".join(f"{a}-{b}" if a != b else f"{a}" for a, b in spans)


def checked_arguments():
    parser = OneLineParser(prog="bench_table.py", description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default="build/release", type=Path)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("--sizes", action="store_true")
    parser.add_argument("--peer", action="store_true")
    parser.add_argument("--step", type=int, default=PEER_STEP)
    parser.add_argument("--cores", default=None)
    args = parser.parse_args()
    if args.sizes and args.peer:
        raise Failure("--sizes and --peer: give one of them", 2)
    if args.step < 1 or args.step > 256:
        raise Failure(f"--step {args.step}: expected a whole number from 1 to 256", 2)
    if args.repetitions < 1:
        raise Failure(f"--repetitions {args.repetitions}: expected a whole number from 1 up", 2)
    cores = os.sched_getaffinity(0)
    if args.cpu is not None:
        if args.cpu not in cores:
            raise Failure(f"--cpu {args.cpu}: no such core here (cores {core_ranges(cores)})", 2)
    if args.cores is not None:
        args.cores = parse_cores(args.cores, cores)
    if not args.build_dir.is_dir():
        raise Failure(f"{args.build_dir}: no such build directory "
                      "(cmake --preset release && cmake --build --preset release)", 2)
    if args.peer:
        programs = (Path("tools") / "spinlab-gen-model", Path("tools") / "bench" / PEER_BENCH)
    else:
        programs = (Path("tools") / "spinlab-render", Path("tools") / "bench" / "spinlab-bench",
                    Path("tools") / "bench" / "spinlab-bench-sse2")
    for program in programs:
        path = args.build_dir / program
        if not (path.is_file() and os.access(path, os.X_OK)):
            needs = (" (it needs OSMesa, Debian's libosmesa6-dev; then cmake --preset release && "
                     "cmake --build --preset release)" if program.name == PEER_BENCH
                     else " (cmake --build --preset release)")
            raise Failure(f"{path}: not built{needs}", 2)
    return args


def parse_cores(text, allowed):
    """ "6-13" or "0,2,4-7" as a sorted list of cores the process may use."""
    cores = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        if not low.isdigit() or (high and not high.isdigit()):
            raise Failure(f"--cores {text}: expected a list of cores like 6-13 or 0,2,4-7", 2)
        first, last = int(low), int(high or low)
        if last < first:
            raise Failure(f"--cores {text}: {part} is no range (its first core is higher)", 2)
        if last > max(allowed):
            raise Failure(f"--cores {text}: no core {max(first, max(allowed) + 1)} here "
                          f"(cores {core_ranges(allowed)})", 2)
        cores.update(range(first, last + 1))
    missing = sorted(cores - allowed)
    if missing:
        raise Failure(f"--cores {text}: no core {missing[0]} here (cores {core_ranges(allowed)})", 2)
    return sorted(cores)


PICTURES = {0: "800 × 450", 1: "1920 × 1080", 2: "3840 × 2160"}
PIXELS = {0: 800 * 450, 1: 1920 * 1080, 2: 3840 * 2160}
KNOT_FACES = 2880
BIG_KNOT = (1200, 120)  # rings, sides: 288,000 faces, 100 times the knot's


def sizes_tables(args, table_modes):
    bench = args.build_dir / "tools" / "bench" / "spinlab-bench"
    generator = args.build_dir / "tools" / "spinlab-gen-model"
    with tempfile.TemporaryDirectory() as scratch:
        model = Path(scratch) / "knot-100.3ds"
        rings, sides = BIG_KNOT
        done = subprocess.run([str(generator), "--rings", str(rings), "--sides", str(sides),
                               str(model)], capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure(f"{generator.name} failed (exit code {done.returncode}): "
                          f"{done.stderr.strip()}")
        # Repetitions interleaved in random order, so that a change in the
        # machine's load falls on every picture size alike.
        extra = [f"--spinlab_model={model}", "--benchmark_enable_random_interleaving=true"]
        one = run_bench(bench, args.repetitions, args.cpu,
                        "BM_RenderPicture/.*/threads:1$|BM_RenderModel/.*/threads:1$", extra)
        eight = run_bench(bench, args.repetitions, None,
                          "BM_RenderPicture/.*/picture:[12]/threads:8$|"
                          "BM_RenderModel/.*/threads:8$", extra)
    root = Path(__file__).resolve().parent.parent
    print(f"Measured on {processor()}, commit {commit(root)}: milliseconds per frame over "
          f"frames 0, 8, ..., 248 at zoom 3.0, sse41, median of {args.repetitions} "
          "repetitions (min–max).\n")
    print("One thread, and the cost against 800 × 450 (the pixel ratio: ×5.76 and ×23.04)\n")
    print("| Mode | " + " | ".join(PICTURES.values()) + " |")
    print("|---|" + "---|" * len(PICTURES))
    for mode, name in table_modes:
        base = one[f"BM_RenderPicture/mode:{mode}/picture:0/threads:1"]
        cells = [cell(base)]
        for p in (1, 2):
            values = one[f"BM_RenderPicture/mode:{mode}/picture:{p}/threads:1"]
            cells.append(f"{cell(values)}, ×{statistics.median(values) / statistics.median(base):.2f}")
        print(f"| {mode} {name.replace(' x ', ' × ')} | " + " | ".join(cells) + " |")
    print("\n8 threads, and the speed-up over one thread\n")
    print("| Mode | " + " | ".join(f"{PICTURES[p]}, 8 threads" for p in (1, 2)) + " |")
    print("|---|---|---|")
    for mode, name in table_modes:
        cells = []
        for p in (1, 2):
            single = one[f"BM_RenderPicture/mode:{mode}/picture:{p}/threads:1"]
            values = eight[f"BM_RenderPicture/mode:{mode}/picture:{p}/threads:8"]
            cells.append(f"{cell(values)}, ×{statistics.median(single) / statistics.median(values):.1f}")
        print(f"| {mode} {name.replace(' x ', ' × ')} | " + " | ".join(cells) + " |")
    faces = rings * sides * 2
    print(f"\nThe knot with {faces:,} faces at 1920 × 1080: one thread, its cost a face "
          f"against the knot's own {KNOT_FACES:,} faces at that size, and 8 threads\n")
    print("| Mode | 1 thread | µs a face, knot | µs a face, 100 × knot | 8 threads |")
    print("|---|---|---|---|---|")
    for mode, name in table_modes:
        knot = one[f"BM_RenderPicture/mode:{mode}/picture:1/threads:1"]
        single = one[f"BM_RenderModel/mode:{mode}/threads:1"]
        values = eight[f"BM_RenderModel/mode:{mode}/threads:8"]
        per_knot = statistics.median(knot) * 1000 / KNOT_FACES
        per_big = statistics.median(single) * 1000 / faces
        speedup = statistics.median(single) / statistics.median(values)
        print(f"| {mode} {name.replace(' x ', ' × ')} | {cell(single)} | {per_knot:.3f} | "
              f"{per_big:.3f} | {cell(values)}, ×{speedup:.1f} |")
    return 0


PEER_BENCH = "spinlab-peer-bench"
PEER_STEP = 8
PEER_THREADS = 8
# The scenes: picture size and knot (rings, sides; None: the embedded knot of
# 120 x 12, 2,880 faces). A knot has 2 x rings x sides faces.
PEER_SCENES = [("800x450", None), ("1920x1080", None), ("3840x2160", None),
               ("1920x1080", (1200, 12)), ("1920x1080", (1200, 120))]


def run_peer(bench, cores, threads, size, model, args):
    argv = ["taskset", "-c", ",".join(map(str, cores)), str(bench), "--size", size,
            "--threads", str(threads), "--repetitions", str(args.repetitions),
            "--step", str(args.step), "--json"]
    if model:
        argv += ["--model", str(model)]
    try:
        done = subprocess.run(argv, capture_output=True, text=True)
    except OSError as error:
        raise Failure(f"{argv[0]}: {error.strerror}")
    if done.returncode != 0:
        last = done.stderr.strip().splitlines()[-1:] or ["no message"]
        raise Failure(f"{bench.name} failed (exit code {done.returncode}): {last[0]}")
    return json.loads(done.stdout)


def spread(values, digits=1):
    """The lowest and highest of the ratios, as "×4.2 – ×7.4"."""
    return f"×{min(values):.{digits}f} – ×{max(values):.{digits}f}"


def peer_tables(args):
    if not shutil.which("taskset"):
        raise Failure("taskset not found (Debian: util-linux): --peer pins both to the same cores")
    bench = args.build_dir / "tools" / "bench" / PEER_BENCH
    generator = args.build_dir / "tools" / "spinlab-gen-model"
    allowed = sorted(os.sched_getaffinity(0))
    many = args.cores or allowed[-PEER_THREADS:]
    one = [args.cpu] if args.cpu is not None else many[:1]
    counts = (1, len(many))
    runs = {}
    with tempfile.TemporaryDirectory() as scratch:
        for size, knot in PEER_SCENES:
            model = None
            if knot:
                model = Path(scratch) / f"knot-{knot[0]}x{knot[1]}.3ds"
                if not model.exists():
                    done = subprocess.run([str(generator), "--rings", str(knot[0]), "--sides",
                                           str(knot[1]), str(model)], capture_output=True,
                                          text=True)
                    if done.returncode != 0:
                        raise Failure(f"{generator.name} failed (exit code {done.returncode}): "
                                      f"{done.stderr.strip()}")
            for threads, cores in zip(counts, (one, many)):
                print(f"bench_table.py: {size}, {'the knot' if not knot else model.name}, "
                      f"{threads} thread{'s' if threads > 1 else ''}", file=sys.stderr)
                runs[(size, knot, threads)] = run_peer(bench, cores, threads, size, model, args)
    first = runs[(PEER_SCENES[0][0], PEER_SCENES[0][1], 1)]
    root = Path(__file__).resolve().parent.parent
    frames = ("the whole turn" if args.step == 1
              else f"frames 0, {args.step}, ..., {255 - 255 % args.step} of the turn")
    print(f"Measured on {processor()}, commit {commit(root)}, beside the peer ({first['peer']}): "
          f"milliseconds per frame over {frames} at zoom 3.0, each frame timed alone, median of "
          f"{args.repetitions} repetitions (min–max), the two interleaved; one thread pinned "
          f"to core {core_ranges(one)}, {counts[1]} threads to cores {core_ranges(many)}, "
          "both with taskset.\n")

    def label(run):
        return f"{run['width']} × {run['height']}, {run['faces']:,} faces"

    def ratios(run):
        return {m["mode"]: statistics.median(p / s for p, s in zip(m["peer"], m["spinlab"]))
                for m in run["modes"]}

    print(f"| scene | 1 thread: peer / spinlab | {counts[1]} threads: peer / spinlab |")
    print("|---|---|---|")
    for size, knot in PEER_SCENES:
        cells = [spread(ratios(runs[(size, knot, n)]).values()) for n in counts]
        print(f"| {label(runs[(size, knot, 1)])} | " + " | ".join(cells) + " |")
    print(f"\nPer mode: the peer's and spinlab's milliseconds per frame and their ratio (the "
          f"median of the repetitions' ratios), and spinlab's speed-up on {counts[1]} threads\n")
    print("| scene | mode | 1 thread: peer | spinlab | peer / spinlab | "
          f"{counts[1]} threads: peer | spinlab | peer / spinlab | spinlab ×{counts[1]} threads |")
    print("|---|---|---|---|---|---|---|---|---|")
    for size, knot in PEER_SCENES:
        single, threaded = runs[(size, knot, 1)], runs[(size, knot, counts[1])]
        for a, b in zip(single["modes"], threaded["modes"]):
            cells = []
            for run, m in ((single, a), (threaded, b)):
                cells += [cell(m["peer"]), cell(m["spinlab"]), f"×{ratios(run)[m['mode']]:.1f}"]
            speedup = statistics.median(a["spinlab"]) / statistics.median(b["spinlab"])
            print(f"| {label(single)} | {a['mode']} | " + " | ".join(cells) + f" | ×{speedup:.1f} |")
    print("\nThe memory floor: the picture's colour and depth written once on the same threads, "
          "streaming (non-temporal) and plain stores, milliseconds\n")
    print(f"| picture | MB | 1 thread: streaming | plain | {counts[1]} threads: streaming | plain |")
    print("|---|---|---|---|---|---|")
    shown = set()
    for size, knot in PEER_SCENES:
        if size in shown:
            continue
        shown.add(size)
        single, threaded = runs[(size, knot, 1)], runs[(size, knot, counts[1])]
        cells = [cell(run["floor"][kind]) for run in (single, threaded)
                 for kind in ("streaming", "plain")]
        print(f"| {single['width']} × {single['height']} | {single['floor']['megabytes']:.1f} | "
              + " | ".join(cells) + " |")
    return 0


def main():
    args = checked_arguments()
    if args.peer:
        return peer_tables(args)
    table_modes = modes(args.build_dir / "tools" / "spinlab-render")
    if args.sizes:
        return sizes_tables(args, table_modes)
    bench = args.build_dir / "tools" / "bench"
    one_thread = "BM_RenderTurn/.*/threads:1$|BM_StartupBuilds|BM_TabRebuild"
    results = {isa: run_bench(bench / name, args.repetitions, args.cpu, one_thread)
               for isa, name in (("sse41", "spinlab-bench"), ("sse2", "spinlab-bench-sse2"))}
    threaded = run_bench(bench / "spinlab-bench", args.repetitions, None,
                         "BM_RenderTurn/.*/zoom:[01]/threads:([2-9]|[1-9][0-9]+)$")
    root = Path(__file__).resolve().parent.parent
    print(f"Measured on {processor()}, commit {commit(root)}: milliseconds per frame over "
          f"whole turns, median of {args.repetitions} repetitions (min–max).\n")
    columns = [("sse41", 0), ("sse2", 0), ("sse41", 1), ("sse2", 1), ("sse41", 2), ("sse2", 2)]
    print("| Mode | " + " | ".join(f"{isa}, {ZOOMS[z]}" for isa, z in columns) + " |")
    print("|---|" + "---|" * len(columns))
    for mode, name in table_modes:
        cells = []
        for isa, z in columns:
            run_name = f"BM_RenderTurn/mode:{mode}/zoom:{z}/threads:1"
            if run_name not in results[isa]:
                raise Failure(f"the {isa} benchmark has no {run_name}: is it of the same build "
                              "as spinlab-render?")
            cells.append(cell(results[isa][run_name]))
        # The tool's names are plain ASCII; the table sets "x" as a times sign.
        print(f"| {mode} {name.replace(' x ', ' × ')} | " + " | ".join(cells) + " |")
    print()
    for name, label in (("BM_StartupBuilds", "All start-up builds"),
                        ("BM_TabRebuild", "One Tab rebuild")):
        print(f"{label}: sse41 {cell(results['sse41'][name])} ms, "
              f"sse2 {cell(results['sse2'][name])} ms.")
    counts = sorted({int(name.rsplit(":", 1)[1]) for name in threaded})
    for z in (0, 1):
        print(f"\nsse41, {ZOOMS[z]}: milliseconds per frame on N threads, and the speed-up "
              "over the one-thread run above (the medians)\n")
        print("| Mode | 1 thread | " + " | ".join(f"{n} threads" for n in counts) + " |")
        print("|---|---|" + "---|" * len(counts))
        for mode, name in table_modes:
            one = results["sse41"][f"BM_RenderTurn/mode:{mode}/zoom:{z}/threads:1"]
            cells = [cell(one)]
            for n in counts:
                values = threaded[f"BM_RenderTurn/mode:{mode}/zoom:{z}/threads:{n}"]
                speedup = statistics.median(one) / statistics.median(values)
                cells.append(f"{cell(values)}, ×{speedup:.1f}")
            print(f"| {mode} {name.replace(' x ', ' × ')} | " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"bench_table.py: {failure}", file=sys.stderr)
        sys.exit(failure.code)
