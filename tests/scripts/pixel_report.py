#!/usr/bin/env python3
"""Reports, without pinning, how far the modes whose images follow the
processor maker on x86 (those X86_TOOL --list-modes calls "varies") lie, in a
build with the exact reciprocal (the portable builds, or x86 built with
SPINLAB_EXACT_RECIPROCAL), from the x86 images: their map edge steps scale by
the processor's reciprocal estimate, which those builds replace by the exact
reciprocal.

  pixel_report.py X86_TOOL OTHER_COMMAND...

Prints per mode and setting the frames compared, the pixels that differ
(total and the most in one frame) and their share of the covered pixels.
Exits non-zero only when a tool fails."""
import operator
import subprocess
import sys
from array import array

WIDTH, HEIGHT = 800, 450
FRAME_BYTES = WIDTH * HEIGHT * 4
DEPTH_CLEAR = 0x13880000
SETTINGS = [  # name, zoom keys, Tab seed, frames: as the hash comparison
    ("zoom3", None, None, "0..255"),
    ("in10", "+" * 10, None, "24..55"),
    ("out10", "-" * 10, None, "88..119"),
    ("in30", "+" * 30, None, "184..215"),
    ("tab", None, "40877", "0..31"),
]


def frames(command, args, stream):
    process = subprocess.Popen(command + args + [stream, "-"], stdout=subprocess.PIPE)
    while True:
        data = process.stdout.read(FRAME_BYTES)
        if not data:
            break
        if len(data) != FRAME_BYTES:
            sys.exit(f"pixel_report: short frame from {' '.join(command)}")
        yield array("I", data)
    if process.wait() != 0:
        sys.exit(f"pixel_report: {' '.join(command + args)} failed")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    reference, other = [sys.argv[1]], sys.argv[2:]
    print(f"{'mode':>4} {'setting':>7} {'frames':>6} {'differing':>10} {'max/frame':>9} {'of covered':>10}")
    listed = subprocess.run(reference + ["--list-modes"], check=True, stdout=subprocess.PIPE,
                            text=True).stdout.split("\n")
    varying = [int(line.split()[0]) for line in listed if line.split()[1:2] == ["varies"]]
    for mode in varying:
        for name, keys, tab, span in SETTINGS:
            args = ["--mode", str(mode), "--frames", span]
            if keys:
                args += ["--zoom-keys", keys]
            if tab:
                args += ["--tab", tab]
            count = differing = covered = most = 0
            for want, got, depth in zip(frames(reference, args, "--color"), frames(other, args, "--color"),
                                        frames(reference, args, "--depth")):
                here = 0 if want == got else sum(map(operator.ne, want, got))
                differing += here
                most = max(most, here)
                covered += len(depth) - depth.count(DEPTH_CLEAR)
                count += 1
            share = 100.0 * differing / covered if covered else 0.0
            print(f"{mode:>4} {name:>7} {count:>6} {differing:>10} {most:>9} {share:>9.2f}%")


if __name__ == "__main__":
    main()
