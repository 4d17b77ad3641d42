#!/usr/bin/env python3
"""End-to-end checks of the four windowed programs on a private Xvfb display.

spinlab.exe and spinlab-sse2.exe run under Wine, spinlab and spinlab-sse2
natively. Every screenshot of the client area must equal, in RGB, one of the
256 frames that spinlab-render of the same build tree draws for the expected
mode and zoom (and picture size); so the checks hold whatever the renderer
draws today. The native programs' titles carry the status line after the
caption; the Windows programs' caption stays bare. The native viewer's
window can be resized, and its picture follows; its frames are paced to the
display, which keeps its processor time under one core.

Every outside process runs with a time-out and is ended by its own PID.
Checks poll until a deadline instead of sleeping a guessed time, so a slow
start is waited for and a wrong picture still fails.
"""

import argparse
import concurrent.futures
import errno
import hashlib
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import x11_close  # noqa: E402
import xdnd_drop  # noqa: E402

CAPTION = "Orbit Canvas"
# The native title: the caption, then " - mode M NAME - zoom Z - T ms/frame
# - N fps" once the first half second is measured.
NATIVE_TITLE = re.compile(rf"^{re.escape(CAPTION)}( - .*)?$")
WINDOWS_TITLE = re.compile(rf"^{re.escape(CAPTION)}$")
TITLE_TIMEOUT = 10
WIDTH, HEIGHT = 800, 450
FRAME_COUNT = 256
RENDER_CHUNK = 32  # frames per spinlab-render call: bounds the scratch space
# The viewers' start options checked in the options run: a model other than
# the embedded one (its vertices scaled), a mode and a zoom.
OPTIONS_MODE, OPTIONS_ZOOM, MODEL_SCALE = 2, "3.6", 0.8
# The size run: the viewer opens at --size START_SIZE, then its window is
# resized to RESIZED (both within the virtual screen, so that a capture
# holds the whole window).
START_SIZE, RESIZED = (333, 201), (640, 360)
# The pacing run: the viewer's processor time over this long, against the
# wall clock, must stay at or under the most cores, and at its defaults (on
# as few threads as keep up) within ONE_THREAD_SHARE of its time on one
# thread, and ONE_THREAD_SLACK cores for the noise of a busy machine; the
# title's frame rate with --fps CAPPED_FPS at or under it (and a frame's
# worth of rounding).
CPU_SECONDS = 3
MOST_CORES = 1.0
ONE_THREAD_SHARE, ONE_THREAD_SLACK = 1.5, 0.1
CAPPED_FPS = 20

# Seconds.
HELPER_TIMEOUT = 20  # xdotool, xwininfo, import, objdump
RENDER_TIMEOUT = 300
WINEBOOT_TIMEOUT = 300
WINDOW_TIMEOUT = {"native": 30, "wine": 120}
START_PICTURE_TIMEOUT = 60  # start-up builds the scene before the first frame
KEY_PICTURE_TIMEOUT = 15
EXIT_TIMEOUT = 20
POLL_INTERVAL = 0.05

# The native viewer's zoom keys of the main keyboard (xdotool's names), one
# after another after one keypad plus, and the zoom keys each leaves pressed.
MAIN_ZOOM_KEYS = {"equal": "++", "minus": "++-", "plus": "++-+"}
MAIN_ZOOM_AFTER_BURST = "++-+-"

TAB_PROBE_SEED = "4660"
# A torn capture (taken mid-present) matches no frame; after Tab the picture
# must stay outside the stored-light frames this many captures in a row.
TAB_CONSECUTIVE = 3

WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"}
WINDOWS_REQUIRED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll"}

# Mnemonics (Intel syntax) beyond the x86-64 baseline: SSE3, SSSE3, SSE4.1,
# SSE4.2, AVX and later (any v-prefixed form), and the bit-manipulation sets.
# Not tzcnt: its encoding is rep bsf, which a processor without BMI runs as
# bsf, the same count for a non-zero value; compilers (and the MinGW C
# runtime's number formatting) emit it for exactly that on the baseline.
BEYOND_SSE2 = re.compile(
    r"^(addsubp[sd]|h(add|sub)p[sd]|lddqu|movddup|movs[hl]dup|fisttp|monitor|mwait"
    r"|pabs[bwd]|palignr|ph(add|sub)(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd]"
    r"|blendv?p[sd]|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblend(vb|w)"
    r"|pcmpeqq|pextr[bdq]|phminposuw|pinsr[bdq]|pm(ax|in)(sb|sd|ud|uw)|pmov[sz]x\w+"
    r"|pmuldq|pmulld|ptest|round[ps][sd]|crc32|pcmp[ei]str[im]|pcmpgtq|popcnt"
    r"|lzcnt|andn|bextr|bls[imr]|bzhi|pdep|pext|mulx|rorx|sarx|shlx|shrx|movbe"
    r"|v[a-z0-9]+|aes\w+|pclmul\w*|sha1\w+|sha256\w+)$")
SSE41_BLEND = re.compile(r"^(pblendvb|blendvps|blendvpd|pblendw|blendps|blendpd)$")
SSE41_INSERT = re.compile(r"^(pinsr[bdq]|insertps)$")
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "data16", "data32", "addr32",
            "cs", "ds", "es", "fs", "gs", "ss", "bnd", "notrack", "xacquire", "xrelease"}


class Report:
    def __init__(self):
        self.rows = []

    def add(self, status, name, detail=""):
        self.rows.append((status, name, detail))
        print(f"{status:<4}  {name}" + (f" -- {detail}" if detail else ""), flush=True)

    def check(self, ok, name, detail=""):
        self.add("PASS" if ok else "FAIL", name, "" if ok else detail)
        return ok

    def count(self, status):
        return sum(1 for row in self.rows if row[0] == status)


class SuiteError(Exception):
    pass


def run(argv, timeout=HELPER_TIMEOUT, env=None):
    """Runs argv to completion; on time-out it is killed (by its PID) and rc is None."""
    try:
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        return done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as expired:
        return None, expired.stdout or b"", expired.stderr or b""
    except OSError as error:
        return -1, b"", str(error).encode()


class Program:
    """One run of a windowed program, its output kept in a log file."""

    def __init__(self, argv, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.alive():
            self.proc.kill()
            self.wait(10)
        self.log.close()

    def log_tail(self):
        if not self.log.closed:
            self.log.flush()
        text = Path(self.log_path).read_bytes().decode(errors="replace").strip()
        return " | ".join(text.splitlines()[-3:]) if text else "no output"


# --- reference frames ---------------------------------------------------------

def rgb_of_bgrx(data):
    rgb = bytearray(len(data) // 4 * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    return bytes(rgb)


def digest(rgb):
    return hashlib.sha256(rgb).hexdigest()


def render_digests(tool, scratch, mode, frames, zoom_keys="", tab=None, zoom=None, model=None,
                   fit=False, size=(WIDTH, HEIGHT)):
    """RGB digests of spinlab-render's colour buffers, in frame order."""
    scratch.mkdir(parents=True, exist_ok=True)
    digests = []
    for first in range(frames.start, frames.stop, RENDER_CHUNK):
        last = min(first + RENDER_CHUNK, frames.stop) - 1
        argv = [str(tool), "--mode", str(mode), "--frames", f"{first}..{last}",
                "--color", str(scratch / "frame%03d.bgrx")]
        if zoom_keys:
            argv += ["--zoom-keys", zoom_keys]
        if tab is not None:
            argv += ["--tab", tab]
        if zoom is not None:
            argv += ["--zoom", zoom]
        if model is not None:
            argv += ["--model", str(model)]
        if fit:
            argv += ["--fit"]
        if size != (WIDTH, HEIGHT):
            argv += ["--size", f"{size[0]}x{size[1]}"]
        rc, _, err = run(argv, timeout=RENDER_TIMEOUT)
        if rc != 0:
            raise SuiteError(f"{tool.name} {' '.join(argv[1:])} failed (rc {rc}): "
                             f"{err.decode(errors='replace').strip()}")
        for frame in range(first, last + 1):
            path = scratch / f"frame{frame:03d}.bgrx"
            data = path.read_bytes()
            path.unlink()
            if len(data) != size[0] * size[1] * 4:
                raise SuiteError(f"{path.name}: {len(data)} bytes, not {size[0] * size[1] * 4}")
            digests.append(digest(rgb_of_bgrx(data)))
    return digests


class FrameSets:
    """The pictures each program may show at each step of the scenario."""

    def __init__(self, tool, scratch, model, dropped):
        turn = range(FRAME_COUNT)
        self.mode0 = frozenset(render_digests(tool, scratch, 0, turn))
        self.mode1 = frozenset(render_digests(tool, scratch, 1, turn))
        self.mode1_in = frozenset(render_digests(tool, scratch, 1, turn, zoom_keys="+"))
        self.mode1_in_out = frozenset(render_digests(tool, scratch, 1, turn, zoom_keys="+-"))
        # The native viewer's main-keyboard zoom keys, pressed after keypad
        # plus: '=', '-' and '+' in turn, then the burst's keypad minus.
        self.mode1_main = {keys: frozenset(render_digests(tool, scratch, 1, turn, zoom_keys=keys))
                           for keys in [*MAIN_ZOOM_KEYS.values(), MAIN_ZOOM_AFTER_BURST]}
        tab_frame = render_digests(tool, scratch, 0, range(1), tab=TAB_PROBE_SEED)[0]
        # The programs' Tab check below rests on this: new lights must give
        # a frame that the stored lights never show.
        self.tab_shows = tab_frame not in self.mode0
        # The options run: the other model in another mode at another zoom;
        # it must show frames the embedded model never does.
        self.options = frozenset(render_digests(tool, scratch, OPTIONS_MODE, turn, zoom=OPTIONS_ZOOM,
                                                model=model))
        self.model_shows = not self.options & frozenset(
            render_digests(tool, scratch, OPTIONS_MODE, turn, zoom=OPTIONS_ZOOM))
        # The drop run: the file dropped on the viewer, fitted, in mode 0.
        self.dropped = frozenset(render_digests(tool, scratch, 0, turn, model=dropped, fit=True))
        # Mode 0 at the size run's two sizes.
        self.sized = {size: frozenset(render_digests(tool, scratch, 0, turn, size=size))
                      for size in (START_SIZE, RESIZED)}


def mode_names(tool):
    """{number: name} from spinlab-render --list-modes ("NUMBER same|varies NAME")."""
    rc, out, err = run([str(tool), "--list-modes"])
    if rc != 0:
        raise SuiteError(f"{tool.name} --list-modes failed (rc {rc}): {err.decode(errors='replace')}")
    names = {}
    for line in out.decode().splitlines():
        number, _, name = line.split(" ", 2)
        names[int(number)] = name
    return names


def write_scaled_model(tool, scratch):
    """The embedded 3DS file with every vertex scaled by MODEL_SCALE: the same
    mesh, other pictures. The path main > editor > object > mesh > vertices
    is the one the tool's reader takes."""
    original, scaled = scratch / "embedded.3ds", scratch / "scaled.3ds"
    scratch.mkdir(parents=True, exist_ok=True)
    rc, _, err = run([str(tool), "--dump-model", str(original)])
    if rc != 0:
        raise SuiteError(f"{tool.name} --dump-model failed: {err.decode(errors='replace')}")
    data = bytearray(original.read_bytes())

    def child(start, end, wanted):
        at = start
        while at + 6 <= end:
            chunk_id, length = struct.unpack_from("<HI", data, at)
            if chunk_id == wanted:
                return at, at + length
            at += length
        raise SuiteError(f"{original.name}: no chunk {wanted:#06x}")

    main_start, main_end = child(0, len(data), 0x4D4D)
    editor = child(main_start + 6, main_end, 0x3D3D)
    obj = child(editor[0] + 6, editor[1], 0x4000)
    name_end = data.index(0, obj[0] + 6) + 1
    mesh = child(name_end, obj[1], 0x4100)
    vertices = child(mesh[0] + 6, mesh[1], 0x4110)
    (count,) = struct.unpack_from("<H", data, vertices[0] + 6)
    for i in range(count * 3):
        at = vertices[0] + 8 + 4 * i
        (value,) = struct.unpack_from("<f", data, at)
        struct.pack_into("<f", data, at, value * MODEL_SCALE)
    scaled.write_bytes(bytes(data))
    return scaled


# --- the X display ------------------------------------------------------------

class Display:
    def __init__(self, log_path):
        read_end, write_end = os.pipe()
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            pass_fds=(write_end,))
        os.close(write_end)
        # Xvfb writes the number and the newline in two writes, and dies if
        # the second finds the pipe closed: read up to the newline (or EOF).
        reported, deadline = b"", time.monotonic() + 30
        while b"\n" not in reported:
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                break
            reported += chunk
        number = reported.decode().strip()
        os.close(read_end)
        if not number.isdigit():
            self.close()
            raise SuiteError("Xvfb did not report a display number within 30 s")
        self.name = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.log.close()

    def x(self, *argv, timeout=HELPER_TIMEOUT):
        return run(list(argv), timeout=timeout, env=self.env)

    def windows_titled(self, pattern):
        """Windows whose title matches the pattern, found by the caption's prefix."""
        rc, out, _ = self.x("xdotool", "search", "--name", f"^{re.escape(CAPTION)}")
        found = [int(w) for w in out.split()] if rc == 0 else []
        return [w for w in found if pattern.match(self.title(w) or "")]

    def title(self, window):
        rc, out, _ = self.x("xdotool", "getwindowname", str(window))
        return out.decode(errors="replace").rstrip("\n") if rc == 0 else None

    def wait_for_window(self, program, timeout, pattern):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and program.alive():
            found = self.windows_titled(pattern)
            if found:
                return found
            time.sleep(0.2)
        return []

    def wait_for_title(self, window, accept, timeout=TITLE_TIMEOUT):
        """Polls the title until accept(title); returns (ok, last title)."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            last = self.title(window)
            if last is not None and accept(last):
                return True, last
            time.sleep(0.1)
        return False, last

    def window_size(self, window):
        rc, out, _ = self.x("xwininfo", "-id", str(window))
        text = out.decode(errors="replace")
        size = re.search(r"Width:\s*(\d+).*?Height:\s*(\d+)", text, re.S)
        return (int(size[1]), int(size[2])) if rc == 0 and size else None

    def size_limits(self, window):
        rc, out, _ = self.x("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        text = out.decode(errors="replace")
        low = re.search(r"minimum size: (\d+) by (\d+)", text)
        high = re.search(r"maximum size: (\d+) by (\d+)", text)
        if rc != 0 or not low or not high:
            return None
        return (int(low[1]), int(low[2])), (int(high[1]), int(high[2]))

    def screenshot(self, window, size=(WIDTH, HEIGHT)):
        # Without a window manager the X window is exactly the client area.
        rc, out, _ = self.x("import", "-window", str(window), "-depth", "8", "rgb:-")
        return out if rc == 0 and len(out) == size[0] * size[1] * 3 else None

    def resize(self, window, size):
        rc, _, _ = self.x("xdotool", "windowsize", "--sync", str(window), str(size[0]),
                          str(size[1]), timeout=10)
        return rc == 0

    def focus(self, window):
        rc, _, _ = self.x("xdotool", "windowfocus", "--sync", str(window), timeout=10)
        return rc == 0

    def keys(self, *names, repeat=1):
        argv = ["xdotool", "key", "--delay", "5"]
        if repeat > 1:
            argv += ["--repeat", str(repeat), "--repeat-delay", "5"]
        rc, _, _ = self.x(*argv, *names)
        return rc == 0


def save_ppm(path, rgb, size=(WIDTH, HEIGHT)):
    path.write_bytes(f"P6\n{size[0]} {size[1]}\n255\n".encode() + rgb)


def wait_for_picture(display, window, program, accept, timeout, consecutive=1,
                     size=(WIDTH, HEIGHT)):
    """Captures until `consecutive` captures in a row satisfy accept(digest)."""
    deadline = time.monotonic() + timeout
    in_a_row, captures, last = 0, 0, None
    while time.monotonic() < deadline:
        if not program.alive():
            return False, last, f"program ended (rc {program.proc.returncode})"
        shot = display.screenshot(window, size)
        if shot is not None:
            captures += 1
            last = shot
            in_a_row = in_a_row + 1 if accept(digest(shot)) else 0
            if in_a_row >= consecutive:
                return True, last, ""
        time.sleep(POLL_INTERVAL)
    return False, last, f"{captures} captures in {timeout} s, none as expected"


# --- one program --------------------------------------------------------------

class Target:
    def __init__(self, name, path, kind, frames, modes, scaled_model=None, dropped=None):
        self.name, self.path, self.kind, self.frames = name, path, kind, frames
        self.modes, self.scaled_model, self.dropped = modes, scaled_model, dropped
        self.title_pattern = WINDOWS_TITLE if kind == "wine" else NATIVE_TITLE

    def launch(self, env, log_path, args=()):
        argv = [wine_command(), str(self.path)] if self.kind == "wine" else [str(self.path)]
        return Program(argv + list(args), env, log_path)


def status_title(mode, name, zoom):
    """The native title's status line for a mode and zoom (any time and rate)."""
    return re.compile(rf"^{re.escape(CAPTION)} - mode {mode} {re.escape(name)} - zoom {zoom} - "
                      r"\d+\.\d\d ms/frame - (\d+) fps$")


def cpu_seconds(pid):
    """The processor time a process has used, user and system, from /proc/PID/stat."""
    # The fields after the command's closing parenthesis: utime and stime are
    # the stat file's 14th and 15th.
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cores_used(program, seconds):
    """The cores a running program keeps busy on average over `seconds`; None if it ended."""
    try:
        cpu0, wall0 = cpu_seconds(program.proc.pid), time.monotonic()
        time.sleep(seconds)
        cpu1, wall1 = cpu_seconds(program.proc.pid), time.monotonic()
    except (OSError, ValueError, IndexError):
        return None
    return (cpu1 - cpu0) / (wall1 - wall0) if program.alive() else None


def wine_command():
    return shutil.which("wine") or shutil.which("wine64") or "wine"


class RunStopped(Exception):
    """A step of a run failed; the later steps depend on it."""


def exercise(target, display, env, report, artifacts):
    name, sets = target.name, target.frames
    captures_saved = [0]

    def step(ok, what, why=""):
        if not report.check(ok, f"{name}: {what}", why):
            raise RunStopped()

    def picture(program, window, what, accept, timeout=KEY_PICTURE_TIMEOUT, consecutive=1,
                size=(WIDTH, HEIGHT)):
        ok, last, why = wait_for_picture(display, window, program, accept, timeout, consecutive,
                                         size)
        if not ok and last is not None:
            captures_saved[0] += 1
            saved = artifacts / f"{name}-{captures_saved[0]}.ppm"
            save_ppm(saved, last, size)
            why += f"; last capture in {saved}"
        step(ok, what, why)

    def start(label, args=(), shows="a mode-0 frame", accept=None, size=(WIDTH, HEIGHT)):
        program = target.launch(env, artifacts / f"{name}-{label}.log", args)
        titled = f"'{CAPTION}'" if target.kind == "wine" else f"'{CAPTION}' or '{CAPTION} - ...'"
        try:
            windows = display.wait_for_window(program, WINDOW_TIMEOUT[target.kind],
                                              target.title_pattern)
            step(len(windows) == 1, f"one window titled {titled} appears ({label} run)",
                 f"found {len(windows)}; {program.log_tail()}")
            picture(program, windows[0], f"shows {shows} after start-up ({label} run)",
                    accept or sets.mode0.__contains__, timeout=START_PICTURE_TIMEOUT, size=size)
            step(display.focus(windows[0]), f"takes the keyboard focus ({label} run)")
        except RunStopped:
            program.stop()
            raise
        return program, windows[0]

    def ends_with_zero(program, how):
        rc = program.wait(EXIT_TIMEOUT)
        step(rc == 0, f"{how} ends the program with exit code 0",
             "still running" if rc is None else f"exit code {rc}; {program.log_tail()}")

    def keys_run():
        program, window = start("keys")
        try:
            size = display.window_size(window)
            report.check(size == (WIDTH, HEIGHT), f"{name}: client area is {WIDTH}x{HEIGHT}",
                         f"got {size}")
            limits = display.size_limits(window)
            if target.kind == "wine":
                report.check(limits == ((WIDTH, HEIGHT), (WIDTH, HEIGHT)),
                             f"{name}: window cannot be resized", f"size hints {limits}")
            else:
                report.check(limits is None or limits[0] != limits[1],
                             f"{name}: window can be resized", f"size hints {limits}")
            if target.kind == "native":
                title(window, 0, "3.00", "before Space")
            display.keys("space")
            picture(program, window, "Space switches to a mode-1 frame", sets.mode1.__contains__)
            if target.kind == "native":
                title(window, 1, "3.00", "after Space")
            else:
                shown = display.title(window)
                report.check(shown == CAPTION, f"{name}: the caption stays '{CAPTION}' after Space",
                             f"title {shown!r}")
            display.keys("KP_Add")
            picture(program, window, "keypad plus shows a mode-1 frame at 1.2x zoom",
                    sets.mode1_in.__contains__)
            after_burst = sets.mode1_in_out
            if target.kind == "native":
                # The main keyboard's plus and minus zoom too (plus is
                # Shift+equal here); the Windows programs keep the keypad's.
                for key, pressed in MAIN_ZOOM_KEYS.items():
                    display.keys(key)
                    picture(program, window,
                            f"the main keyboard's {key} shows the zoom of '{pressed}'",
                            sets.mode1_main[pressed].__contains__)
                after_burst = sets.mode1_main[MAIN_ZOOM_AFTER_BURST]
            # A burst is worked off one message per frame and none may be
            # lost: three full turns of the modes, then one keypad minus.
            display.keys("space", repeat=3 * len(target.modes))
            display.keys("KP_Subtract")
            picture(program, window,
                    f"{3 * len(target.modes)} quick Spaces and keypad minus are all taken",
                    after_burst.__contains__)
            display.keys("Escape")
            ends_with_zero(program, "Escape")
        finally:
            program.stop()

    def title(window, mode, zoom, when):
        """The title's status line names the mode and zoom shown."""
        want = status_title(mode, target.modes[mode], zoom)
        ok, last = display.wait_for_title(window, want.match)
        report.check(ok, f"{name}: the title shows mode {mode} {target.modes[mode]} at zoom {zoom} "
                         f"and the frame time ({when})", f"title {last!r}")

    def options_run():
        """--mode, --zoom and --model set what the first frames show."""
        args = ["--mode", str(OPTIONS_MODE), "--zoom", OPTIONS_ZOOM,
                "--model", str(target.scaled_model)]
        program, window = start("options", args,
                                f"a mode-{OPTIONS_MODE} frame of the --model file at zoom {OPTIONS_ZOOM}",
                                sets.options.__contains__)
        try:
            title(window, OPTIONS_MODE, f"{float(OPTIONS_ZOOM):.2f}", "--mode and --zoom")
            display.keys("Escape")
            ends_with_zero(program, "Escape")
        finally:
            program.stop()

    def drop_run():
        """A file dropped on the window: a bad one leaves the model drawn and
        says why in the title and on standard error; a good one is drawn
        fitted."""
        bad = target.dropped.parent / "no-triangles.obj"
        bad.write_bytes(b"v 0 0 0\n")
        program, window = start("drop")
        try:
            step(xdnd_drop.drop_file(display.name, window, bad), "takes a dropped file (XDND)")
            want = f"{CAPTION} - {bad}: no triangles"
            ok, last = display.wait_for_title(window, lambda shown: shown == want)
            report.check(ok, f"{name}: a dropped bad file's error shows in the title",
                         f"title {last!r}")
            picture(program, window, "keeps drawing the knot after a bad file",
                    sets.mode0.__contains__)
            step(xdnd_drop.drop_file(display.name, window, target.dropped),
                 "takes a second dropped file")
            picture(program, window, "draws the dropped OBJ file fitted", sets.dropped.__contains__)
            display.keys("Escape")
            ends_with_zero(program, "Escape")
            lines = Path(program.log_path).read_text(errors="replace").splitlines()
            report.check(f"{name}: {bad}: no triangles" in lines,
                         f"{name}: a dropped bad file's error goes to standard error in one line",
                         f"log {lines[-3:]}")
        finally:
            program.stop()

    def file_run():
        """A model file as the argument, as the desktop's "open with" gives it:
        drawn fitted from the first frame, as a dropped file is."""
        program, window = start("file", [str(target.dropped)],
                                "the OBJ file given as the argument, fitted",
                                sets.dropped.__contains__)
        try:
            display.keys("Escape")
            ends_with_zero(program, "Escape")
        finally:
            program.stop()

    def close_run():
        program, window = start("close")
        try:
            display.keys("Tab")
            picture(program, window, "Tab replaces the stored lights",
                    lambda d: d not in sets.mode0, consecutive=TAB_CONSECUTIVE)
            if target.kind == "wine":
                display.keys("alt+F4")
                ends_with_zero(program, "Alt+F4")
            else:
                step(x11_close.request_close(display.name, window), "close request is delivered")
                ends_with_zero(program, "the window's close request")
        finally:
            program.stop()

    def size_run():
        """--size sets the window and the picture; a resized window's picture follows it."""
        w, h = START_SIZE
        program, window = start("size", ["--size", f"{w}x{h}"], f"a mode-0 frame of {w}x{h}",
                                sets.sized[START_SIZE].__contains__, size=START_SIZE)
        try:
            size = display.window_size(window)
            report.check(size == START_SIZE, f"{name}: --size {w}x{h} opens a {w}x{h} client area",
                         f"got {size}")
            step(display.resize(window, RESIZED), f"the window is resized to {RESIZED}")
            picture(program, window,
                    f"a window resized to {RESIZED[0]}x{RESIZED[1]} shows mode-0 frames of that size",
                    sets.sized[RESIZED].__contains__, size=RESIZED)
            title(window, 0, "3.00", "after the resize")
            display.keys("Escape")
            ends_with_zero(program, "Escape")
        finally:
            program.stop()

    def pacing_run():
        """At the defaults the frames are paced: under one core's time, and about what one
        thread costs; --fps caps the rate the title shows; --fps 0 is the design's loop,
        measured beside them."""
        cores = {}
        for label, args in (("defaults", []), ("--threads 1", ["--threads", "1"]),
                            ("--fps 0", ["--fps", "0"]),
                            (f"--fps {CAPPED_FPS}", ["--fps", str(CAPPED_FPS)])):
            program, window = start(f"pacing {label}", args)
            try:
                ok, shown = display.wait_for_title(window, status_title(0, target.modes[0],
                                                                       "3.00").match)
                step(ok, f"the title shows the frame rate ({label})", f"title {shown!r}")
                cores[label] = cores_used(program, CPU_SECONDS)
                step(cores[label] is not None, f"runs through the measurement ({label})",
                     program.log_tail())
                if label == "defaults":
                    report.check(cores[label] <= MOST_CORES,
                                 f"{name}: at the defaults uses at most {MOST_CORES:.1f} core's "
                                 f"time ({CPU_SECONDS} s measured)",
                                 f"{cores[label]:.2f} cores")
                if label == "--threads 1":
                    most = ONE_THREAD_SHARE * cores[label] + ONE_THREAD_SLACK
                    report.check(cores["defaults"] <= most,
                                 f"{name}: at the defaults uses about one thread's time "
                                 f"(at most {ONE_THREAD_SHARE} times --threads 1's, "
                                 f"plus {ONE_THREAD_SLACK} core)",
                                 f"{cores['defaults']:.2f} cores against {cores[label]:.2f}")
                if label.startswith("--fps ") and args[1] != "0":
                    # A rate written after the measurement, so well under way.
                    shown_status = status_title(0, target.modes[0], "3.00")
                    ok, shown = display.wait_for_title(window, shown_status.match)
                    rate = int(shown_status.match(shown)[1]) if ok else None
                    report.check(rate is not None and 0 < rate <= CAPPED_FPS + 1,
                                 f"{name}: --fps {CAPPED_FPS} shows at most {CAPPED_FPS} fps "
                                 "in the title", f"title {shown!r}")
                display.keys("Escape")
                ends_with_zero(program, f"Escape ({label})")
            finally:
                program.stop()
        print(f"info  {name}: {cores['defaults']:.2f} cores at the defaults, "
              f"{cores['--threads 1']:.2f} with --threads 1, {cores['--fps 0']:.2f} with "
              f"--fps 0, {cores[f'--fps {CAPPED_FPS}']:.2f} with --fps {CAPPED_FPS}", flush=True)

    scenarios = [("keys", keys_run), ("close", close_run)]
    if target.kind == "native":
        scenarios += [("options", options_run), ("size", size_run), ("pacing", pacing_run),
                      ("drop", drop_run), ("file", file_run)]
    for label, scenario in scenarios:
        try:
            scenario()
        except RunStopped:
            report.add("SKIP", f"{name}: rest of the {label} run", "stopped after the failure above")


def check_no_display(target, report, scratch):
    runtime_dir = scratch / "no-display-runtime"
    runtime_dir.mkdir(parents=True, exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env["XDG_RUNTIME_DIR"] = str(runtime_dir)  # empty: no compositor socket either
    rc, out, err = run([str(target.path)], timeout=30, env=env)
    lines = (out + err).decode(errors="replace").strip().splitlines()
    ok = rc == 1 and len(lines) == 1 and "cannot open a window" in lines[0]
    report.check(ok, f"{target.name}: without a display says so in one line and exits 1",
                 f"rc {rc}, output {lines}")


def check_command_line(target, report, scratch):
    """The native programs' options without a display: --help and --version
    print and exit 0, a refused option or a bad model is one line (the model
    before any window is tried), a failed write of --help says why."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    runtime_dir = scratch / "no-display-runtime"
    runtime_dir.mkdir(parents=True, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = str(runtime_dir)  # empty: no compositor socket either
    bad_model = scratch / "bad.3ds"
    bad_model.write_bytes(b"not a model at all")
    name, last_mode = target.name, max(target.modes)
    version = re.compile(rf"^{re.escape(name)} \S+ \(renderer: \S+\)$")
    cases = (
        # (what, arguments, standard output to, exit code, accept(stdout lines, stderr lines))
        ("--help lists the options", ["--help"], None, 0,
         lambda out, err: not err and out[:1] == [f"usage: {name} [options] [FILE]"]
         and all(any(line.startswith(f"  {o}") for line in out)
                 for o in ("--mode M", "--zoom Z", "--zoom-keys STR", "--model FILE", "--size WxH",
                           "--fps N", "--help", "--version"))),
        ("--version prints the version line", ["--version"], None, 0,
         lambda out, err: not err and len(out) == 1 and version.match(out[0])),
        ("an unknown option fails in one line", ["--frobnicate"], None, 2,
         lambda out, err: not out and err == [f"{name}: --frobnicate: unknown option (see --help)"]),
        ("a mode past the last fails in one line", ["--mode", str(last_mode + 1)], None, 2,
         lambda out, err: not out and err == [f"{name}: --mode: expected a whole number from 0 to "
                                              f"{last_mode} (see --help)"]),
        ("a zoom without a value fails in one line", ["--zoom"], None, 2,
         lambda out, err: not out and err == [f"{name}: --zoom: missing value (see --help)"]),
        *((f"a zoom of {zoom} fails in one line", ["--zoom", zoom], None, 2,
           lambda out, err: not out and err == [f"{name}: --zoom: expected a finite number above 0 "
                                                "(see --help)"])
          for zoom in ("fast", "0", "-1.5", "inf", "nan", "1e999")),
        *((f"a size of {size!r} fails in one line", ["--size", size], None, 2,
           lambda out, err: not out and err == [f"{name}: --size: expected WxH, W and H each a "
                                                "whole number from 16 to 8192 (see --help)"])
          for size in ("0x450", "800", "800x", "abcxdef", "8193x10", "800x450x2", "")),
        *((f"a frame rate of {fps} fails in one line", ["--fps", fps], None, 2,
           lambda out, err: not out and err == [f"{name}: --fps: expected a whole number from 0 "
                                                "to 1000 (see --help)"])
          for fps in ("1001", "-1", "sixty")),
        ("a bad model fails before any window", ["--model", str(bad_model)], None, 1,
         lambda out, err: not out and err == [f"{name}: {bad_model}: not a 3DS file at offset 0"]),
        ("a folder as the model says so", ["--model", str(scratch)], None, 1,
         lambda out, err: not out and err == [f"{name}: {scratch}: is a directory"]),
        ("two model files fail in one line", ["a.obj", "b.obj"], None, 2,
         lambda out, err: not out and err == [f"{name}: b.obj: one model file only (a.obj is given) "
                                              "(see --help)"]),
        ("a model file and --model fail in one line", ["a.obj", "--model", "b.obj"], None, 2,
         lambda out, err: not out and err == [f"{name}: a.obj: give either FILE or --model, not "
                                              "both (see --help)"]),
        ("an empty file name fails in one line", [""], None, 2,
         lambda out, err: not out and err == [f"{name}: FILE: empty file name (see --help)"]),
        ("a failed write of --help says why", ["--help"], "/dev/full", 1,
         lambda out, err: err == [f"{name}: standard output: {os.strerror(errno.ENOSPC)}"]),
    )
    for what, args, to, want_rc, accept in cases:
        rc, out, err = run_to([str(target.path)] + args, to, env=env)
        out_lines = out.decode(errors="replace").splitlines()
        err_lines = err.decode(errors="replace").splitlines()
        report.check(rc == want_rc and accept(out_lines, err_lines),
                     f"{name} {' '.join(Path(a).name if '/' in a else a or repr(a) for a in args)}: {what}, "
                     f"exit code {want_rc}",
                     f"rc {rc}, stdout {out_lines[:3]}, stderr {err_lines[:3]}")
    # The model file as the argument fails as --model FILE --fit does, in
    # one line before any window: a bad file, a folder, a missing file.
    for model in (bad_model, scratch, scratch / "missing.obj"):
        given = run_to([str(target.path), str(model)], env=env)
        as_option = run_to([str(target.path), "--model", str(model), "--fit"], env=env)
        lines = given[2].decode(errors="replace").splitlines()
        report.check(given[0] == 1 and len(lines) == 1 and not given[1] and given == as_option,
                     f"{name} {model.name}: a model file that cannot be drawn fails as "
                     "--model FILE --fit does, exit code 1",
                     f"rc {given[0]} {lines[:3]}, with --model: rc {as_option[0]} "
                     f"{as_option[2].decode(errors='replace').splitlines()[:3]}")


def run_to(argv, stdout_path=None, stdin_path=None, env=None, timeout=HELPER_TIMEOUT):
    """run(), with standard output sent to a file (and standard input read
    from one) where given; stdout is then empty."""
    if stdout_path is None and stdin_path is None:
        return run(argv, timeout=timeout, env=env)
    out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
    inp = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        done = subprocess.run(argv, env=env, stdin=inp, stdout=out, stderr=subprocess.PIPE,
                              timeout=timeout)
        return done.returncode, done.stdout or b"", done.stderr
    except subprocess.TimeoutExpired as expired:
        return None, b"", expired.stderr or b""
    except OSError as error:
        return -1, b"", str(error).encode()
    finally:
        for f in (out, inp):
            if hasattr(f, "close"):
                f.close()


# --- the built files ----------------------------------------------------------

def instructions(objdump, binary):
    rc, out, err = run([objdump, "-d", "-M", "intel", "--no-show-raw-insn", str(binary)],
                       timeout=120)
    if rc != 0:
        raise SuiteError(f"{objdump} -d {binary.name}: {err.decode(errors='replace').strip()}")
    mnemonics = set()
    for line in out.decode(errors="replace").splitlines():
        parts = line.split("\t")
        if len(parts) < 2 or not parts[0].strip().endswith(":"):
            continue
        for word in parts[1].split():
            if word not in PREFIXES and not word.startswith("rex"):
                mnemonics.add(word)
                break
    return mnemonics


def check_instruction_sets(report, objdump, sse41_binary, sse2_binary, label):
    later = sorted(m for m in instructions(objdump, sse2_binary) if BEYOND_SSE2.match(m))
    report.check(not later, f"{label} SSE2 program has no instruction beyond SSE2",
                 f"found {', '.join(later[:12])}")
    found = instructions(objdump, sse41_binary)
    blend = any(SSE41_BLEND.match(m) for m in found)
    insert = any(SSE41_INSERT.match(m) for m in found)
    report.check(blend and insert,
                 f"{label} SSE4.1 program has the SSE4.1 blend and insert instructions",
                 f"blend {'found' if blend else 'missing'}, insert {'found' if insert else 'missing'}")


def check_imports(report, objdump, exe, gui=True):
    """Statically linked: only Windows system libraries at run time; the
    windowed programs need their window and drawing libraries too."""
    rc, out, err = run([objdump, "-p", str(exe)])
    text = out.decode(errors="replace")
    dlls = {d.lower() for d in re.findall(r"DLL Name:\s*(\S+)", text)}
    required = WINDOWS_REQUIRED_DLLS if gui else {"kernel32.dll"}
    extra, missing = dlls - WINDOWS_SYSTEM_DLLS, required - dlls
    report.check(rc == 0 and not extra and not missing,
                 f"{exe.name} imports only Windows system libraries "
                 "(KERNEL32, USER32, GDI32, the C runtime)",
                 f"extra {sorted(extra)}, missing {sorted(missing)}")
    if gui:
        report.check("(Windows GUI)" in text, f"{exe.name} is a windows-subsystem program",
                     "subsystem is not Windows GUI")


def find_built(build_dir, name):
    for sub in ("app", "tools", "."):
        candidate = build_dir / sub / name
        if candidate.is_file():
            return candidate
    return next((p for p in build_dir.rglob(name) if p.is_file()), None)


def require(build_dir, name):
    path = find_built(build_dir, name)
    if path is None:
        raise SuiteError(f"{name} is not built in {build_dir}")
    return path


# --- Wine ---------------------------------------------------------------------

def wine_env(display, prefix):
    env = dict(display.env, WINEPREFIX=str(prefix), WINEDEBUG="-all")
    # No Mono or Gecko: their installers would open dialogs and wait.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    return env


def start_wineboot(env, prefix, artifacts):
    shutil.rmtree(prefix, ignore_errors=True)
    return Program([wine_command(), "wineboot", "-i"], env, artifacts / "wineboot.log")


def finish_wineboot(boot, env, report):
    rc = boot.wait(WINEBOOT_TIMEOUT)
    boot.stop()
    # wineboot returns before the prefix's services have settled.
    settle_rc, _, _ = run(["wineserver", "-w"], timeout=WINEBOOT_TIMEOUT, env=env)
    return report.check(rc == 0 and settle_rc == 0, "Wine prefix is ready",
                        f"wineboot rc {rc}, wineserver -w rc {settle_rc}; {boot.log_tail()}")


def stop_wineserver(env):
    run(["wineserver", "-k"], timeout=30, env=env)


# --- every frame of the Windows render tool -----------------------------------

# (label, frames, zoom keys, Tab seed, model): the whole turn at the start
# zoom, and a part of it zoomed in, zoomed out, with new lights and with the
# bunny of the npm test data as OBJ, fitted ("bunny": the file the release
# build's spinlab-bunny-files writes), and as GLB ("bunny-glb": assimp's
# export of its binary PLY), read by the glTF reader of both builds.
HASH_SETTINGS = (
    ("zoom 3.0", range(FRAME_COUNT), "", None, None),
    ("10 keypad-plus presses", range(32), "+" * 10, None, None),
    ("10 keypad-minus presses", range(32), "-" * 10, None, None),
    ("Tab seed 12345", range(32), "", "12345", None),
    ("the bunny as OBJ, fitted", range(32), "", None, "bunny"),
    ("the bunny as GLB, fitted", range(32), "", None, "bunny-glb"),
)
HASH_LINE = re.compile(r"^mode (\d+) frame (\d+) color ([0-9a-f]{16}) depth ([0-9a-f]{16})$")


def frame_hashes(argv, env):
    """{frame: (colour, depth)} of one --hash run, or an error text."""
    rc, out, err = run(argv, timeout=RENDER_TIMEOUT, env=env)
    if rc != 0:
        return f"rc {rc}: {err.decode(errors='replace').strip()[:200]}"
    hashes = {}
    for line in out.decode(errors="replace").splitlines():
        match = HASH_LINE.match(line.strip())
        if not match:
            return f"unexpected output line {line.strip()[:80]!r}"
        hashes[int(match[2])] = (match[3], match[4])
    return hashes


def compare_windows_frames(report, linux_tool, windows_tool, env, modes, bunny):
    """The Windows render tool under Wine, drawing in bands on 4 threads,
    against the Linux one of the same build drawing each frame whole on one:
    every mode, hash for hash, for each of HASH_SETTINGS (bunny: the OBJ file)."""
    jobs = []
    for label, frames, zoom_keys, tab, model in HASH_SETTINGS:
        for mode in modes:
            options = ["--mode", str(mode), "--frames", f"{frames.start}..{frames.stop - 1}",
                       "--hash"]
            if zoom_keys:
                options += ["--zoom-keys", zoom_keys]
            if tab is not None:
                options += ["--tab", tab]
            if model == "bunny":
                options += ["--model", str(bunny), "--fit"]
            elif model == "bunny-glb":
                options += ["--model", str(bunny.with_suffix(".glb")), "--fit"]
            jobs.append((label, mode, frames, options))
    started = time.monotonic()

    def one(job):
        label, mode, frames, options = job
        return (frame_hashes([str(linux_tool), "--threads", "1"] + options, env),
                frame_hashes([wine_command(), str(windows_tool), "--threads", "4"] + options, env))

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(one, jobs))
    first_difference = {}
    for (label, mode, frames, _), (linux, windows) in zip(jobs, results):
        if label in first_difference:
            continue
        if isinstance(linux, str) or isinstance(windows, str):
            which = "Linux" if isinstance(linux, str) else "Windows"
            first_difference[label] = (f"mode {mode}: the {which} tool failed, "
                                       f"{linux if which == 'Linux' else windows}")
            continue
        for frame in frames:
            if frame not in linux or frame not in windows:
                first_difference[label] = f"mode {mode} frame {frame}: no hash printed"
                break
            if linux[frame] != windows[frame]:
                first_difference[label] = (f"first difference at mode {mode} frame {frame}: "
                                           f"Linux {linux[frame]}, Windows {windows[frame]}")
                break
    for label, frames, _, _, _ in HASH_SETTINGS:
        report.check(label not in first_difference,
                     f"{windows_tool.name} under Wine on 4 threads equals {linux_tool.name} on one: "
                     f"modes 0-{max(modes)}, "
                     f"{len(frames)} frames each, {label}", first_difference.get(label, ""))
    print(f"info  Windows render tool frames compared ({time.monotonic() - started:.0f} s)",
          flush=True)


MAP_FILES = ("light_sphere.bgra", "light_spot.bgra", "stripes.bgra", "bump.u8")


def check_windows_tool_files(report, linux_tool, windows_tool, env, scratch):
    """--maps writes the Linux tool's bytes; without libpng, --png is refused
    in one line with exit code 2."""
    linux_dir, windows_dir = scratch / "maps-linux", scratch / "maps-windows"
    for d in (linux_dir, windows_dir):
        shutil.rmtree(d, ignore_errors=True)
    rc_linux, _, _ = run([str(linux_tool), "--maps", str(linux_dir)], timeout=RENDER_TIMEOUT)
    rc_windows, _, err = run([wine_command(), str(windows_tool), "--maps", str(windows_dir)],
                             timeout=RENDER_TIMEOUT, env=env)
    differ = [name for name in MAP_FILES
              if not (windows_dir / name).is_file() or not (linux_dir / name).is_file()
              or (windows_dir / name).read_bytes() != (linux_dir / name).read_bytes()]
    report.check(rc_linux == 0 and rc_windows == 0 and not differ,
                 f"{windows_tool.name} --maps writes the maps of {linux_tool.name}, byte for byte",
                 f"rc {rc_linux} / {rc_windows}, differing or missing {differ}; "
                 f"{err.decode(errors='replace').strip()[:200]}")
    rc, out, err = run([wine_command(), str(windows_tool), "--png", str(scratch / "x.png")],
                       timeout=RENDER_TIMEOUT, env=env)
    lines = (out + err).decode(errors="replace").strip().splitlines()
    report.check(rc == 2 and len(lines) == 1 and not (scratch / "x.png").exists(),
                 f"{windows_tool.name} --png (no PNG output in this build) fails in one line, exit 2",
                 f"rc {rc}, output {lines}")


def windows_path(path):
    """A path of this machine as Wine's Z: drive names it."""
    return "Z:" + str(path).replace("/", "\\")


def run_on_terminal(argv, env, timeout=RENDER_TIMEOUT):
    """argv with standard output a pseudo-terminal, which Wine makes a console."""
    leader, follower = pty.openpty()
    try:
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=follower,
                              stderr=subprocess.PIPE, timeout=timeout)
        return done.returncode, b"", done.stderr
    except subprocess.TimeoutExpired as expired:
        return None, b"", expired.stderr or b""
    finally:
        os.close(follower)
        os.close(leader)


def check_windows_tool_edges(report, linux_tool, windows_tool, env, scratch):
    """The Windows render tool's edges under Wine: raw frames to any standard
    output but a console, several frames never into one file, --maps makes
    its folders, faults with the system's reason, a format it does not read
    named, --model from standard input."""
    edges = scratch / f"edges-{windows_tool.stem}"
    shutil.rmtree(edges, ignore_errors=True)
    edges.mkdir(parents=True)
    model = edges / "knot.3ds"
    run([str(linux_tool), "--dump-model", str(model)])
    wine, tool = wine_command(), str(windows_tool)
    stream = ["--color", "-", "--frames", "0..1"]
    name = windows_tool.stem  # the tool's messages start with its own name
    terminal = (f"{name}: --color: standard output is a terminal; redirect it to a file "
                "or pipe (see --help)")
    one_file = edges / "one.raw"
    ply = scratch / "bunny.ply"  # spinlab-bunny-files wrote it beside bunny.obj
    nested = edges / "a" / "b" / "maps"
    missing = edges / "missing" / "x.raw"
    rc, embedded_hashes, _ = run([str(linux_tool), "--mode", "5", "--frames", "3..4", "--hash"])
    cases = (
        # (what, run it, exit code, accept(stdout, stderr lines))
        ("raw frames go to /dev/null", lambda: run_to([wine, tool] + stream, "/dev/null", env=env),
         0, lambda out, err: not err),
        ("raw frames go to NUL",
         lambda: run([wine, "cmd", "/c", windows_path(windows_tool)] + stream + [">", "NUL"],
                     timeout=RENDER_TIMEOUT, env=env),
         0, lambda out, err: not err),
        ("raw frames to a console are refused", lambda: run_on_terminal([wine, tool] + stream, env),
         2, lambda out, err: err == [terminal]),
        ("several frames into one file are refused",
         lambda: run([wine, tool, "--frames", "0..3", "--color", str(one_file)], env=env),
         2, lambda out, err: len(err) == 1 and err[0].startswith(f"{name}: --color: 4 frames "
                                                                "into one file")
         and not one_file.exists()),
        ("--maps makes the folder and its parents",
         lambda: run([wine, tool, "--maps", str(nested)], timeout=RENDER_TIMEOUT, env=env),
         0, lambda out, err: not err and all((nested / f).is_file() for f in MAP_FILES)),
        ("a write into a missing folder names the reason",
         lambda: run([wine, tool, "--color", str(missing)], timeout=RENDER_TIMEOUT, env=env),
         1, lambda out, err: err == [f"{name}: {missing}: {os.strerror(errno.ENOENT)}"]),
        ("a failed write of --help names the reason",
         lambda: run_to([wine, tool, "--help"], "/dev/full", env=env),
         1, lambda out, err: err == [f"{name}: standard output: "
                                     f"{os.strerror(errno.ENOSPC)}"]),
        ("a folder as the model says so",
         lambda: run([wine, tool, "--model", str(edges)], env=env),
         1, lambda out, err: err == [f"{name}: {edges}: is a directory"]),
        # the bunny as PLY, which only the Linux tool and viewer read
        ("a PLY file says what the tool reads",
         lambda: run([wine, tool, "--model", str(ply)], env=env),
         1, lambda out, err: err == [f"{name}: {ply}: PLY files are not read by this build; "
                                     "it reads 3DS, OBJ, glTF and GLB"]),
        ("--model - reads the model from standard input",
         lambda: run_to([wine, tool, "--mode", "5", "--frames", "3..4", "--hash", "--model", "-"],
                        stdin_path=model, env=env, timeout=RENDER_TIMEOUT),
         0, lambda out, err: rc == 0 and out == embedded_hashes and not err),
    )
    for what, go, want_rc, accept in cases:
        got_rc, out, err = go()
        err_lines = [line.strip() for line in err.decode(errors="replace").splitlines()]
        report.check(got_rc == want_rc and accept(out, err_lines),
                     f"{windows_tool.name} under Wine: {what}, exit code {want_rc}",
                     f"rc {got_rc}, stderr {err_lines[:3]}")


def tool_processes_writing_below(folder, tool_name):
    """PIDs of the tool's processes with a file below the folder open (not
    the wineserver's, which holds the same files)."""
    found = []
    for process in Path("/proc").glob("[0-9]*"):
        try:
            if tool_name.encode() not in (process / "cmdline").read_bytes():
                continue
            if any(os.readlink(fd).startswith(f"{folder}/") for fd in (process / "fd").iterdir()):
                found.append(int(process.name))
        except (OSError, ValueError):
            continue
    return found


def check_windows_tool_interrupted(report, windows_tool, env, scratch):
    """The Windows render tool ended (SIGTERM to its Wine process) in the
    middle of a write: the system deletes the temporary file that was never
    committed, so the folder holds its old files, or whole new ones."""
    folder = scratch / f"interrupted-{windows_tool.stem}"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    names = [f"f{frame}.raw" for frame in range(4)]
    for name in names:
        (folder / name).write_bytes(b"old")
    tool = subprocess.Popen([wine_command(), str(windows_tool), "--size", "8192x8192",
                             "--frames", "0..3", "--color", str(folder / "f%d.raw")],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    killed = None
    deadline = time.monotonic() + RENDER_TIMEOUT
    while killed is None and tool.poll() is None and time.monotonic() < deadline:
        for pid in tool_processes_writing_below(folder, windows_tool.name):
            os.kill(pid, signal.SIGTERM)
            killed = pid
        time.sleep(0.002)
    try:
        tool.wait(60)
    except subprocess.TimeoutExpired:
        tool.kill()
        tool.wait()
    time.sleep(1)  # the wineserver closes the ended process's files
    left = sorted(path.name for path in folder.iterdir())
    whole = all((folder / name).read_bytes() == b"old"
                or (folder / name).stat().st_size == 8192 * 8192 * 4 for name in names)
    report.check(killed is not None and left == names and whole,
                 f"{windows_tool.name} under Wine ended in the middle of a write leaves no "
                 "temporary file and the old file",
                 f"killed {killed}, left {left}")
    shutil.rmtree(folder, ignore_errors=True)


# --- the suite ----------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("release_dir", type=Path, help="configured and built release build")
    parser.add_argument("windows_dir", type=Path, help="built windows cross build")
    args = parser.parse_args()
    release, windows = args.release_dir.resolve(), args.windows_dir.resolve()

    started = time.monotonic()
    report = Report()
    artifacts = release / "e2e"
    shutil.rmtree(artifacts, ignore_errors=True)
    artifacts.mkdir(parents=True)
    scratch = artifacts / "scratch"
    display = boot = wenv = None
    try:
        render = {"sse41": require(release, "spinlab-render"),
                  "sse2": require(release, "spinlab-render-sse2")}
        native = {"sse41": require(release, "spinlab"), "sse2": require(release, "spinlab-sse2")}
        exe = {"sse41": require(windows, "spinlab.exe"),
               "sse2": require(windows, "spinlab-sse2.exe")}
        exe_render = {"sse41": require(windows, "spinlab-render.exe"),
                      "sse2": require(windows, "spinlab-render-sse2.exe")}
        mingw_objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if mingw_objdump is None:
            raise SuiteError("x86_64-w64-mingw32-objdump not found")

        for path in exe.values():
            check_imports(report, mingw_objdump, path)
        for path in exe_render.values():
            check_imports(report, mingw_objdump, path, gui=False)
        check_instruction_sets(report, mingw_objdump, exe["sse41"], exe["sse2"], "Windows")
        check_instruction_sets(report, mingw_objdump, exe_render["sse41"], exe_render["sse2"],
                               "Windows render tool")
        check_instruction_sets(report, "objdump", native["sse41"], native["sse2"], "native")

        display = Display(artifacts / "xvfb.log")
        wenv = wine_env(display, windows / "e2e-wineprefix")
        boot = start_wineboot(wenv, windows / "e2e-wineprefix", artifacts)

        bunny_files = require(release, "spinlab-bunny-files")
        scratch.mkdir(parents=True, exist_ok=True)
        rc, _, err = run([str(bunny_files), str(scratch)])
        if rc != 0:
            raise SuiteError(f"no bunny model: {err.decode(errors='replace').strip()}")
        bunny = scratch / "bunny.obj"
        rc, _, err = run(["assimp", "export", str(scratch / "bunny-binary.ply"),
                          str(bunny.with_suffix(".glb")), "-fglb2"])
        if rc != 0:
            raise SuiteError(f"no bunny GLB (assimp export, of assimp-utils): "
                             f"{err.decode(errors='replace').strip()}")
        names = mode_names(render["sse41"])
        scaled_model = write_scaled_model(render["sse41"], scratch)
        frames = {isa: FrameSets(tool, scratch, scaled_model, bunny) for isa, tool in render.items()}
        print(f"info  reference frames rendered ({time.monotonic() - started:.0f} s)", flush=True)
        for isa, tool in render.items():
            report.check(frames[isa].tab_shows,
                         f"{tool.name}: a Tab press gives a frame the stored lights never show",
                         f"frame 0 after --tab {TAB_PROBE_SEED} is one of the 256 mode-0 frames")
            report.check(frames[isa].model_shows,
                         f"{tool.name}: the scaled model gives frames the embedded one never shows",
                         f"a mode-{OPTIONS_MODE} frame at zoom {OPTIONS_ZOOM} is the same for both")

        native_env = dict(display.env, SDL_VIDEODRIVER="x11")
        for isa in ("sse41", "sse2"):
            target = Target(native[isa].name, native[isa], "native", frames[isa], names,
                            scaled_model, bunny)
            check_no_display(target, report, scratch)
            check_command_line(target, report, scratch)
            exercise(target, display, native_env, report, artifacts)

        if finish_wineboot(boot, wenv, report):
            for isa in ("sse41", "sse2"):
                compare_windows_frames(report, render[isa], exe_render[isa], wenv, names, bunny)
                check_windows_tool_files(report, render[isa], exe_render[isa], wenv, scratch)
                check_windows_tool_edges(report, render[isa], exe_render[isa], wenv, scratch)
                check_windows_tool_interrupted(report, exe_render[isa], wenv, scratch)
            for isa in ("sse41", "sse2"):
                exercise(Target(exe[isa].name, exe[isa], "wine", frames[isa], names), display,
                         wenv, report, artifacts)
        boot = None
    except SuiteError as error:
        report.add("FAIL", "suite set-up", str(error))
    finally:
        if boot is not None:
            boot.stop()
        if wenv is not None:
            stop_wineserver(wenv)
            shutil.rmtree(wenv["WINEPREFIX"], ignore_errors=True)
        if display is not None:
            display.close()
        shutil.rmtree(scratch, ignore_errors=True)

    passed, failed, skipped = report.count("PASS"), report.count("FAIL"), report.count("SKIP")
    elapsed = time.monotonic() - started
    print(f"\ne2e: {passed} passed, {failed} failed, {skipped} skipped in {elapsed:.0f} s"
          f" (logs and failed captures in {artifacts})")
    for status, name, detail in report.rows:
        if status != "PASS":
            print(f"  {status}  {name}" + (f" -- {detail}" if detail else ""))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
