#!/usr/bin/env python3
"""The web page as a user meets it, in headless Chromium (the system's
browser, driven through its WebDriver, Debian's chromium-driver and
python3-selenium): its canvas holds exactly the frames of the x86 render
tool, its keys and buttons act as in the programs, and it tells the visitor
what it is doing: the status line, the stopped notice, the verdict on an
opened 3DS file, and why it cannot run when it is not served.

    SPINLAB_WEB_DIR=build/web/app SPINLAB_REFERENCE_RENDER_TOOL=build/release/tools/spinlab-render \\
        python3 tests/web/page_test.py
"""

import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

ROOT = Path(__file__).resolve().parents[2]
WIDTH, HEIGHT = 800, 450
WEB_DIR = Path(os.environ.get("SPINLAB_WEB_DIR", ROOT / "build/web/app"))
REFERENCE_TOOL = Path(os.environ.get("SPINLAB_REFERENCE_RENDER_TOOL",
                                     ROOT / "build/release/tools/spinlab-render"))
WAIT_SECONDS = 20


def mode_count():
    """The modes, as the mode table lists them through the reference tool."""
    listed = subprocess.run([str(REFERENCE_TOOL), "--list-modes"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout
    return len(listed.splitlines())


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def zoom_after(keys):
    """The zoom after these presses from 3.0, as the key routine makes it:
    each product rounded to a 32-bit float."""
    zoom = float32(3.0)
    for key in keys:
        zoom = float32(zoom * float32(1.2 if key == "+" else 0.8))
    return zoom


def reference_rgba(*args, size=(WIDTH, HEIGHT)):
    """The render tool's frame as the canvas holds it: red, green, blue, opaque."""
    sizing = [] if size == (WIDTH, HEIGHT) else ["--size", f"{size[0]}x{size[1]}"]
    bgra = subprocess.run([str(REFERENCE_TOOL), *args, *sizing, "--color", "-"], check=True,
                          stdout=subprocess.PIPE, timeout=120).stdout
    assert len(bgra) == size[0] * size[1] * 4, f"reference frame of {len(bgra)} bytes"
    rgba = bytearray(len(bgra))
    rgba[0::4], rgba[1::4], rgba[2::4] = bgra[2::4], bgra[1::4], bgra[0::4]
    rgba[3::4] = b"\xff" * (size[0] * size[1])
    return bytes(rgba)


def differing_pixels(a, b):
    if a == b:
        return 0
    if len(a) != len(b):
        return max(len(a), len(b)) // 4
    return sum(1 for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])


# The settings of the frame on the canvas; null before the module runs (its
# exports exist before its instance does).
SETTINGS_SCRIPT = """
    if (typeof Module === 'undefined' || !Module.calledRun) return null;
    return {frame: Module._spinlabShownFrame(), mode: Module._spinlabShownMode(),
            zoom: Module._spinlabShownZoom(), running: Module._spinlabRunning()};
"""
# The canvas and the settings of the frame it shows, read in one go: no
# animation frame can run in between.
CANVAS_SCRIPT = """
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return {frame: Module._spinlabShownFrame(), mode: Module._spinlabShownMode(),
            zoom: Module._spinlabShownZoom(), running: Module._spinlabRunning(),
            width: canvas.width, height: canvas.height, pixels: btoa(text)};
"""


# Every frame's settings from here on, seen by an animation-frame callback of
# the test's: one entry per animation frame, so a skipped step shows.
RECORDER_SCRIPT = """
    window.spinlabSeen = [];
    (function record() {
        spinlabSeen.push({frame: Module._spinlabShownFrame(), mode: Module._spinlabShownMode(),
                          zoom: Module._spinlabShownZoom(), running: Module._spinlabRunning()});
        requestAnimationFrame(record);
    })();
"""
# Ten times a second, also while the page is behind another tab (its timers
# still run there, if less often): whether it shows, the frame on its canvas
# whether it has asked for the next frame and whether it runs.
HIDDEN_RECORDER_SCRIPT = """
    window.spinlabWhileAway = [];
    window.spinlabAwayTimer = setInterval(function () {
        spinlabWhileAway.push({state: document.visibilityState, frame: Module._spinlabShownFrame(),
                               looping: Module._spinlabLooping(), running: Module._spinlabRunning()});
    }, 100);
"""
# How long a hidden or stopped page is watched, and the most processor time
# its browser may take meanwhile, in cores: a drawing thread that spun
# instead of sleeping would take a whole one.
AWAY_SECONDS = 1.5
AWAY_MOST_CORES = 0.25
# A file dropped onto the canvas as a visitor's would be: dragenter,
# dragover, drop. Without bytes, a file of that many zeros.
DROP_SCRIPT = """
    const [name, base64, size] = arguments;
    let bytes = new Uint8Array(size);
    if (base64 !== null) bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    const canvas = document.getElementById('canvas');
    for (const type of ['dragenter', 'dragover', 'drop']) {
        canvas.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }
"""
# The buttons that stand for keys, in the page's order.
KEY_BUTTONS = ["next-mode", "new-lights", "zoom-in", "zoom-out", "stop-start"]
CAPTION = "Orbit Canvas"
STATUS_LINE = re.compile(CAPTION + r" - mode (?P<mode>\d) (?P<name>\S.*\S) - zoom (?P<zoom>\d+\.\d\d)"
                         r" - (?P<ms>\d+\.\d\d) ms/frame(?: - (?P<fps>\d+) fps)?"
                         r" - (?P<threads>\d+) threads?"
                         r" - (?P<width>\d+)x(?P<height>\d+)")
MAX_MODEL_BYTES = 256 << 20  # the page's limit; the native tool reads up to 1 GiB


def chunk(chunk_id, payload):
    return struct.pack("<HI", chunk_id, 6 + len(payload)) + payload


def model_3ds(vertices, faces):
    """A 3DS file of one object: main, editor, object, mesh, vertex and face lists."""
    vertex_list = struct.pack("<H", len(vertices)) + b"".join(struct.pack("<3f", *v) for v in vertices)
    face_list = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", *f, 0) for f in faces)
    mesh = chunk(0x4100, chunk(0x4110, vertex_list) + chunk(0x4120, face_list))
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, b"solid\0" + mesh)))


def octahedron_faces():
    """The eight faces of the octahedron below, each turned outward."""
    faces = []
    for x in (0, 1):
        for y in (2, 3):
            for z in (4, 5):
                flips = x + (y - 2) + (z - 4)
                faces.append((x, z, y) if flips % 2 else (x, y, z))
    return faces


def octahedron_3ds(radius, faces=None):
    vertices = [(radius, 0, 0), (-radius, 0, 0), (0, radius, 0), (0, -radius, 0),
                (0, 0, radius), (0, 0, -radius)]
    return model_3ds(vertices, faces or octahedron_faces())


def tetra_gltf(vertices, faces, buffer_uri=None):
    """A glTF 2.0 tetrahedron: a GLB of its buffer, or JSON naming buffer_uri."""
    data = b"".join(struct.pack("<3f", *v) for v in vertices)
    data += b"".join(struct.pack("<3H", *f) for f in faces)
    data += b"\0" * (-len(data) % 4)
    document = {
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": len(data)} | ({"uri": buffer_uri} if buffer_uri else {})],
        "bufferViews": [{"buffer": 0, "byteLength": 12 * len(vertices)},
                        {"buffer": 0, "byteOffset": 12 * len(vertices), "byteLength": 6 * len(faces)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(vertices), "type": "VEC3"},
                      {"bufferView": 1, "componentType": 5123, "count": 3 * len(faces), "type": "SCALAR"}],
    }
    text = json.dumps(document).encode()
    if buffer_uri:
        return text
    text += b" " * (-len(text) % 4)
    return (b"glTF" + struct.pack("<II", 2, 12 + 8 + len(text) + 8 + len(data)) +
            struct.pack("<I", len(text)) + b"JSON" + text + struct.pack("<I", len(data)) + b"BIN\0" + data)


class Server:
    """tools/web/serve.js on a free port of 127.0.0.1."""

    def __init__(self, directory):
        self.proc = subprocess.Popen(["node", str(ROOT / "tools/web/serve.js"), str(directory), "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:\d+/spinlab\.html", line)
        if not match:
            self.close()
            raise RuntimeError(f"serve.js did not print its address: {line!r}")
        self.url = match[0]

    def close(self):
        self.proc.kill()
        self.proc.wait(10)
        self.proc.stdout.close()


class LoopbackService(Service):
    """chromedriver reached at 127.0.0.1, not by the name "localhost": a
    minimal root may have no /etc/hosts, and then that name does not resolve."""

    @property
    def service_url(self):
        return f"http://127.0.0.1:{self.port}"

    def is_connectable(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), 1).close()
            return True
        except OSError:
            return False


class Page(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.assertTrue((WEB_DIR / "spinlab.html").is_file(), f"no spinlab.html in {WEB_DIR}")
        chromium = shutil.which("chromium")
        driver = shutil.which("chromedriver")
        self.assertIsNotNone(chromium, "chromium is not on the PATH (Debian: chromium)")
        self.assertIsNotNone(driver, "chromedriver is not on the PATH (Debian: chromium-driver)")
        self.server = Server(WEB_DIR)
        self.addCleanup(self.server.close)
        profile = tempfile.mkdtemp(prefix="spinlab-chromium-")
        self.addCleanup(shutil.rmtree, profile, True)
        # The browser is started here and chromedriver attaches to it at
        # 127.0.0.1: left to itself, chromedriver reaches the browser by the
        # name "localhost", which a minimal root without /etc/hosts cannot
        # resolve.
        args = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--user-data-dir={profile}",
                f"--window-size={WIDTH + 100},{HEIGHT + 450}",
                "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0"]
        # Chromium refuses to run as root inside its sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        browser = subprocess.Popen(args + ["about:blank"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.chromium = browser
        self.addCleanup(browser.wait, 10)
        self.addCleanup(browser.kill)
        options = webdriver.ChromeOptions()
        options.debugger_address = f"127.0.0.1:{self.devtools_port(profile, browser)}"
        self.browser = webdriver.Chrome(service=LoopbackService(executable_path=driver),
                                        options=options)
        self.addCleanup(self.browser.quit)

    def devtools_port(self, profile, browser):
        """The port the browser chose, from the file it writes when it listens."""
        active = Path(profile) / "DevToolsActivePort"
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if browser.poll() is not None:
                self.fail(f"chromium exited with code {browser.returncode}")
            lines = active.read_text().splitlines() if active.is_file() else []
            if lines and lines[0].isdigit():
                return int(lines[0])
            time.sleep(0.05)
        self.fail("chromium opened no DevTools port")

    def settings(self):
        return self.browser.execute_script(SETTINGS_SCRIPT)

    def read_canvas(self):
        shown = self.browser.execute_script(CANVAS_SCRIPT)
        shown["pixels"] = base64.b64decode(shown["pixels"])
        return shown

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            shown = self.settings()
            if shown and predicate(shown):
                return shown
            if time.monotonic() > deadline:
                self.fail(f"timed out waiting for {what}")
            time.sleep(0.02)

    @staticmethod
    def advanced(start, count):
        """Frames advance by at least `count` from `start` (modulo 256)."""
        return lambda shown: ((shown["frame"] - start) & 255) >= count

    def press(self, key):
        ActionChains(self.browser).send_keys(key).perform()

    def press_and_wait(self, key, what):
        """Presses a key and waits three frames: the key is worked off after
        the next frame and shows in the one after."""
        before = self.settings()
        self.press(key)
        return self.wait_for(self.advanced(before["frame"], 3), f"three frames after {what}")

    def assert_frame(self, shown, what, *tool_args):
        reference = reference_rgba(*tool_args, "--frame", str(shown["frame"]),
                                   size=(shown["width"], shown["height"]))
        self.assertEqual(differing_pixels(shown["pixels"], reference), 0,
                         f"{what} frame {shown['frame']} differs from spinlab-render")

    def open_page(self, url=None):
        """Loads the page and waits for its first frames."""
        self.browser.get(url or self.server.url)
        first = self.wait_for(lambda s: s["running"] == 1, "the module to run")
        return self.wait_for(self.advanced(first["frame"], 2), "the first frames")

    def element(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def focused_id(self):
        return self.browser.execute_script("return document.activeElement && document.activeElement.id")

    def text_of(self, element_id):
        """The element's text; None while it is hidden."""
        return self.browser.execute_script(
            "const e = document.getElementById(arguments[0]); return e.hidden ? null : e.textContent;",
            element_id)

    def wait_until(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                self.fail(f"timed out waiting for {what}")
            time.sleep(0.02)

    def wait_frames(self, count, what):
        return self.wait_for(self.advanced(self.settings()["frame"], count), what)

    def scroll_to(self, element):
        """Brings the element into view and waits for it to stay put: a smooth
        scroll under way (Space on a stopped page scrolls it) would move it
        from under the pointer."""
        where = "arguments[0].scrollIntoView({block: 'nearest'}); return arguments[0].getBoundingClientRect().top;"
        last = [None]

        def settled():
            top = self.browser.execute_script(where, element)
            still, last[0] = top == last[0], top
            time.sleep(0.05)
            return still
        self.wait_until(settled, "the page to stop scrolling")

    def tap(self, element):
        """A finger's tap: touch events, and the click the browser makes of them."""
        self.scroll_to(element)
        actions = ActionBuilder(self.browser, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        actions.pointer_action.move_to(element).pointer_down().pointer_up()
        actions.perform()

    def click(self, element):
        self.scroll_to(element)
        ActionChains(self.browser).move_to_element(element).click().perform()

    def press_until(self, key, predicate, what):
        """Presses a key and waits for its effect, however late the key arrives."""
        self.press(key)
        return self.wait_for(predicate, what)

    def new_lights_shown(self, *tool_args):
        """Waits for a frame that differs from the render tool's, which has the stored lights."""
        def differs():
            shown = self.read_canvas()
            stored = reference_rgba(*tool_args, "--frame", str(shown["frame"]))
            return differing_pixels(shown["pixels"], stored) > 0
        self.wait_until(differs, "a frame with new lights")

    def shift_tab(self):
        ActionChains(self.browser).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()

    def label_of(self, button_id):
        """A button's words, without the key shown beside them."""
        return self.browser.execute_script(
            "return document.getElementById(arguments[0]).firstChild.nodeValue", button_id)

    def record_frames(self):
        self.browser.execute_script(RECORDER_SCRIPT)

    def recorded(self, *fields):
        """The recorded frames' values, each run of equal values once."""
        runs = []
        for entry in self.browser.execute_script("return spinlabSeen"):
            value = tuple(entry[f] for f in fields)
            if not runs or runs[-1] != value:
                runs.append(value)
        return runs

    def chromium_cpu_seconds(self):
        """The processor time the browser's processes have taken so far, all
        their threads (the page's drawing threads among them)."""
        parent, ticks = {}, {}
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue  # gone meanwhile
            fields = stat[stat.rindex(")") + 2:].split()
            pid = int(entry.name)
            parent[pid], ticks[pid] = int(fields[1]), int(fields[11]) + int(fields[12])
        total, pending = 0, [self.chromium.pid]
        while pending:
            pid = pending.pop()
            total += ticks.get(pid, 0)
            pending += [child for child, of in parent.items() if of == pid]
        return total / os.sysconf("SC_CLK_TCK")

    def assert_away_draws_nothing_and_sleeps(self, away, back, what):
        """While away() holds, the page draws no frame, asks for none and its
        browser takes hardly any processor time; after back() it goes on."""
        self.browser.execute_script(HIDDEN_RECORDER_SCRIPT)
        away()
        time.sleep(0.3)  # the last frame drawn and the threads' brief spin over
        used = self.chromium_cpu_seconds()
        time.sleep(AWAY_SECONDS)
        used = self.chromium_cpu_seconds() - used
        back()
        seen = self.browser.execute_script(
            "clearInterval(spinlabAwayTimer); return spinlabWhileAway")
        away_entries = [e for e in seen if e["state"] == "hidden" or e["running"] == 0]
        self.assertTrue(away_entries, f"{what}: no record while away ({seen})")
        frame = away_entries[0]["frame"]
        self.assertEqual({e["frame"] for e in away_entries}, {frame}, f"{what}: frames were drawn")
        self.assertEqual({e["looping"] for e in away_entries}, {0}, f"{what}: a frame was asked for")
        self.assertLess(used / AWAY_SECONDS, AWAY_MOST_CORES,
                        f"{what}: the browser took {used:.2f} s of processor time in {AWAY_SECONDS} s")
        going = self.wait_for(self.advanced(frame, 3), f"frames after the page was {what}")
        self.assertEqual(going["running"], 1)
        self.assertEqual(self.browser.execute_script("return Module._spinlabLooping()"), 1)

    @staticmethod
    def tool_view(shown):
        """The render tool's options for the mode and zoom of a shown frame."""
        return ["--mode", str(shown["mode"]), "--zoom", repr(shown["zoom"])]

    def tool_message(self, path, name):
        """What the render tool says of a bad --model file, with the file's name for its path."""
        result = subprocess.run([str(REFERENCE_TOOL), "--model", str(path)], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, timeout=120)
        self.assertEqual(result.returncode, 1, f"spinlab-render took {path}")
        prefix = f"spinlab-render: {path}: "
        line = result.stderr.strip()
        self.assertTrue(line.startswith(prefix), line)
        return f"{name}: {line[len(prefix):]}"

    def test_page_shows_render_frame_images_and_answers_space_both_zoom_keys_tab_and_escape(self):
        self.browser.get(self.server.url)
        self.assertEqual(self.browser.title, "Orbit Canvas")
        self.assertEqual(self.browser.find_element(By.ID, "caption").text, "Orbit Canvas")
        canvas = self.browser.find_element(By.ID, "canvas")
        self.assertEqual([int(canvas.get_attribute("width")), int(canvas.get_attribute("height"))],
                         [WIDTH, HEIGHT])
        # Keys go to the canvas, which a click gives the focus.
        ActionChains(self.browser).move_to_element(canvas).click().perform()

        # Mode 0 turning: the frame on the canvas is the render tool's frame.
        first = self.wait_for(lambda s: s["running"] == 1, "the first frame")
        self.wait_for(self.advanced(first["frame"], 3), "three more frames")
        mode0 = self.read_canvas()
        self.assertEqual(mode0["mode"], 0)
        self.assert_frame(mode0, "mode 0", "--mode", "0")

        # Space: mode 1.
        self.press(Keys.SPACE)
        self.wait_for(lambda s: s["mode"] == 1, "mode 1")
        mode1 = self.read_canvas()
        self.assertEqual(mode1["mode"], 1)
        self.assert_frame(mode1, "mode 1", "--mode", "1")

        # Keypad plus zooms by 1.2 in floats.
        self.press(Keys.ADD)
        self.wait_for(lambda s: s["zoom"] != 3, "a zoomed frame")
        zoomed = self.read_canvas()
        self.assertEqual(zoomed["zoom"], zoom_after("+"))
        self.assert_frame(zoomed, "zoomed mode 1", "--mode", "1", "--zoom-keys", "+")
        unzoomed = reference_rgba("--mode", "1", "--frame", str(zoomed["frame"]))
        self.assertGreater(differing_pixels(zoomed["pixels"], unzoomed), 0,
                           "the zoomed frame equals the unzoomed one")

        # The main keyboard's plus (on its own, and as Shift+=) and minus zoom
        # as the keypad's do; keypad minus zooms out.
        pressed = "+"
        for key, name, press in (("=", "the main keyboard's =", "+"),
                                 ("+", "the main keyboard's +", "+"),
                                 ("-", "the main keyboard's -", "-"),
                                 (Keys.SUBTRACT, "keypad minus", "-")):
            pressed += press
            self.press(key)
            want = zoom_after(pressed)
            self.wait_for(lambda s: s["zoom"] == want, f"the zoom of {pressed} after {name}")
            self.assert_frame(self.read_canvas(), f"mode 1 after {name}", "--mode", "1",
                              "--zoom-keys", pressed)

        # Tab: new lights (seeded from the clock), so the same frame looks different.
        # Waited for, not counted in frames: a key may arrive some frames late.
        self.press(Keys.TAB)
        self.new_lights_shown("--mode", "1", "--zoom-keys", pressed)
        self.assertEqual(self.settings()["mode"], 1)

        # Escape stops the loop: no frame after it.
        self.press(Keys.ESCAPE)
        stopped = self.wait_for(lambda s: s["running"] == 0, "the loop to stop")
        time.sleep(0.3)
        self.assertEqual(self.read_canvas()["frame"], stopped["frame"], "frames went on after Escape")

        # No script errors, and no failed request (the favicon is served too).
        errors = [entry["message"] for entry in self.browser.get_log("browser")
                  if entry.get("level") == "SEVERE"]
        self.assertEqual(errors, [], "errors on the page")

    def test_buttons_do_what_their_keys_do_when_tapped(self):
        self.open_page()
        for button_id in KEY_BUTTONS + ["open-model"]:
            box = self.browser.execute_script("""
                const b = document.getElementById(arguments[0]), r = b.getBoundingClientRect();
                return {width: r.width, height: r.height, touch: getComputedStyle(b).touchAction,
                        enabled: !b.disabled};""", button_id)
            self.assertTrue(box["enabled"], f"{button_id} is disabled on a running page")
            self.assertGreaterEqual(min(box["width"], box["height"]), 44, f"{button_id} is too small to tap")
            self.assertEqual(box["touch"], "manipulation", f"a double tap on {button_id} zooms the page")

        zoomed = lambda zoom, factor: float32(zoom * float32(factor))
        modes = mode_count()
        # What each button's key does to (mode, zoom, running); the pixels
        # show whether the lights are the stored ones.
        cases = [
            ("next-mode", lambda m, z: ((m + 1) % modes, z, 1), True),
            ("zoom-in", lambda m, z: (m, zoomed(z, 1.2), 1), True),
            ("zoom-out", lambda m, z: (m, zoomed(z, 0.8), 1), True),
            ("new-lights", lambda m, z: (m, z, 1), False),
            ("stop-start", lambda m, z: (m, z, 0), False),
        ]
        for button_id, effect, stored_lights in cases:
            with self.subTest(button_id):
                before = self.wait_frames(2, "frames before the tap")
                expected = effect(before["mode"], before["zoom"])
                self.tap(self.element(button_id))
                key = lambda s: (s["mode"], s["zoom"], s["running"])
                self.wait_for(lambda s: key(s) == expected, f"the effect of {button_id}")
                # Once: one tap is one key, not two.
                if expected[2]:
                    self.wait_frames(3, f"frames after {button_id}")
                else:
                    time.sleep(0.2)
                shown = self.read_canvas()
                self.assertEqual(key(shown), expected, f"{button_id} acted more than once")
                if button_id == "stop-start":
                    continue
                reference = reference_rgba(*self.tool_view(shown), "--frame", str(shown["frame"]))
                if stored_lights:
                    self.assertEqual(differing_pixels(shown["pixels"], reference), 0,
                                     f"frame {shown['frame']} after {button_id} differs from spinlab-render")
                else:
                    self.assertGreater(differing_pixels(shown["pixels"], reference), 0,
                                       f"frame {shown['frame']} after {button_id} has the stored lights")

    def test_button_presses_wait_in_the_key_queue_one_per_frame(self):
        self.open_page()
        self.record_frames()
        # Four presses within one task, before any frame: the queue works them off in turn.
        self.browser.execute_script("""
            for (const id of ['zoom-in', 'zoom-in', 'zoom-in', 'next-mode']) {
                document.getElementById(id).click();
            }""")
        z1 = float32(3 * float32(1.2))
        z2 = float32(z1 * float32(1.2))
        z3 = float32(z2 * float32(1.2))
        self.wait_for(lambda s: s["mode"] == 1, "the fourth press")
        self.wait_frames(2, "two more frames")
        self.assertEqual(self.recorded("mode", "zoom"), [(0, 3), (0, z1), (0, z2), (0, z3), (1, z3)],
                         "the presses did not act one per frame, in order")

    def test_keys_act_while_the_canvas_has_focus_and_shift_tab_leaves_it_for_the_buttons(self):
        self.open_page()
        self.assertEqual(self.focused_id(), "canvas", "the canvas has no focus after loading")
        self.press_until(Keys.SPACE, lambda s: s["mode"] == 1, "mode 1 from Space")

        # Shift+Tab leaves for the last control before the canvas (the size
        # choice) and makes no new lights.
        self.shift_tab()
        self.assertEqual(self.focused_id(), "picture-size")
        self.wait_frames(3, "frames after Shift+Tab")
        self.assert_frame(self.read_canvas(), "after Shift+Tab", "--mode", "1")

        # The keyboard reaches every button, and Enter presses it.
        for _ in range(6):
            self.shift_tab()
        self.assertEqual(self.focused_id(), "next-mode")
        self.press_until(Keys.ENTER, lambda s: s["mode"] == 2, "mode 2 from Enter on next mode")
        # Tab goes forward through the buttons to the canvas, which then keeps it.
        for _ in range(7):
            self.press(Keys.TAB)
        self.assertEqual(self.focused_id(), "canvas", "Tab from the buttons does not reach the canvas")
        self.press(Keys.TAB)
        self.new_lights_shown("--mode", "2")
        self.assertEqual(self.focused_id(), "canvas", "Tab took the focus off the canvas")

        # Away from the canvas the keys are the browser's.
        self.browser.execute_script("document.activeElement.blur()")
        self.press_and_wait(Keys.SPACE, "Space on the page body")
        shown = self.press_and_wait(Keys.ADD, "keypad plus on the page body")
        self.assertEqual((shown["mode"], shown["zoom"]), (2, 3), "a key off the canvas acted")

        # A click gives the canvas the focus; a click on a button leaves it there.
        self.click(self.element("canvas"))
        self.assertEqual(self.focused_id(), "canvas", "a click gives the canvas no focus")
        self.click(self.element("next-mode"))
        self.wait_for(lambda s: s["mode"] == 3, "mode 3 from the button")
        self.assertEqual(self.focused_id(), "canvas", "a click on a button took the focus off the canvas")
        self.press_until(Keys.SPACE, lambda s: s["mode"] == 4, "mode 4 from Space after the button")

    def test_stopped_page_says_so_and_starts_again_where_it_stopped(self):
        ways = [
            # what, stop, start, keys pressed on the canvas while stopped
            ("Escape, then Enter on the focused Start button",
             lambda: self.press(Keys.ESCAPE), lambda: self.press(Keys.ENTER), False),
            ("a tap on Stop, then a click on Start",
             lambda: self.tap(self.element("stop-start")), lambda: self.click(self.element("stop-start")), True),
        ]
        for what, stop, start, keys_while_stopped in ways:
            with self.subTest(what):
                self.open_page()
                self.press_until(Keys.SPACE, lambda s: s["mode"] == 1, "mode 1")
                before = self.press_until(Keys.ADD, lambda s: s["zoom"] != 3, "a zoomed frame")
                self.assertEqual((before["mode"], before["zoom"]), (1, float32(3 * float32(1.2))))

                stop()
                stopped = self.wait_for(lambda s: s["running"] == 0, "the loop to stop")
                time.sleep(0.3)
                self.assertEqual(self.settings()["frame"], stopped["frame"], "frames went on after the stop")
                self.assertEqual(self.text_of("stopped"),
                                 f"Stopped at frame {stopped['frame']}. Start goes on from there.")
                self.assertEqual(self.label_of("stop-start"), "Start")
                self.assertEqual(self.focused_id(), "stop-start", "Start has no focus while stopped")
                for button_id in KEY_BUTTONS[:-1]:
                    self.assertFalse(self.element(button_id).is_enabled(), f"{button_id} acts while stopped")
                status = STATUS_LINE.fullmatch(self.text_of("status"))
                self.assertIsNotNone(status, self.text_of("status"))
                self.assertEqual((status["mode"], status["zoom"], status["fps"]), ("1", "3.60", None))

                if keys_while_stopped:
                    self.click(self.element("canvas"))
                    self.assertEqual(self.focused_id(), "canvas")
                    self.press(Keys.SPACE)
                    self.press(Keys.ADD)
                    self.press(Keys.TAB)
                    self.assertNotEqual(self.focused_id(), "canvas", "Tab did not leave a stopped canvas")

                self.record_frames()
                start()
                going = self.wait_for(self.advanced(stopped["frame"], 3), "frames after the start")
                self.assertEqual(going["running"], 1)
                frames = self.recorded("frame")
                self.assertEqual(frames[:2], [(stopped["frame"],), ((stopped["frame"] + 1) % 256,)],
                                 "the loop did not go on with the next frame")
                self.assertEqual(self.recorded("mode", "zoom"), [(1, before["zoom"])],
                                 "the mode or zoom changed over the stop")
                self.assertIsNone(self.text_of("stopped"), "the stopped notice stays after the start")
                self.assertEqual(self.label_of("stop-start"), "Stop")
                self.assertTrue(all(self.element(b).is_enabled() for b in KEY_BUTTONS))
                self.assertEqual(self.focused_id(), "canvas", "the canvas has no focus after the start")
                shown = self.read_canvas()
                self.assert_frame(shown, "after the start", *self.tool_view(shown))

    def test_a_hidden_or_stopped_page_draws_nothing_and_its_drawing_threads_sleep(self):
        self.open_page()
        page = self.browser.current_window_handle

        def other_tab():
            self.browser.switch_to.new_window("tab")

        def this_tab_again():
            self.browser.close()
            self.browser.switch_to.window(page)

        self.assert_away_draws_nothing_and_sleeps(other_tab, this_tab_again, "hidden")
        self.assert_away_draws_nothing_and_sleeps(
            lambda: self.press(Keys.ESCAPE), lambda: self.click(self.element("stop-start")),
            "stopped")

    def test_status_line_shows_the_mode_zoom_frame_time_and_rate_twice_a_second(self):
        self.open_page()

        def status_for(mode, zoom):
            def matching():
                status = STATUS_LINE.fullmatch(self.text_of("status") or "")
                return status if status and (status["mode"], status["zoom"]) == (mode, zoom) else None
            return self.wait_until(matching, f"the status line of mode {mode} at zoom {zoom}")

        first = status_for("0", "3.00")
        self.assertGreater(float(first["ms"]), 0)
        self.assertGreater(int(first["fps"]), 0)
        # It says how many threads draw: a page built with them uses up to
        # four (main_web.cpp), where the browser has the cores.
        threaded = (WEB_DIR / "spinlab.worker.js").is_file()
        cores = self.browser.execute_script("return navigator.hardwareConcurrency")
        self.assertEqual(int(first["threads"]), min(4, cores) if threaded else 1, first[0])
        self.press(Keys.SPACE)
        self.press(Keys.ADD)
        second = status_for("1", "3.60")
        self.assertNotEqual(first["name"], second["name"], "modes 0 and 1 have the same name")
        self.assertIsNotNone(second["fps"])

        # Its text node is rewritten about twice a second, not every frame.
        self.browser.execute_script("""
            window.statusWrites = 0;
            new MutationObserver((records) => { statusWrites += records.length; })
                .observe(document.getElementById('status').firstChild, {characterData: true});""")
        before = self.settings()
        time.sleep(2.5)
        writes = self.browser.execute_script("return statusWrites")
        frames = (self.settings()["frame"] - before["frame"]) & 255
        self.assertGreaterEqual(writes, 2, "the status line is not refreshed twice a second")
        self.assertLessEqual(writes, 7, "the status line is refreshed more than twice a second")
        self.assertLess(2 * writes, frames, f"{writes} status writes in {frames} frames")

    def test_opened_model_file_is_checked_like_the_render_tool_and_drawn_fitted_when_good(self):
        folder = Path(tempfile.mkdtemp(prefix="spinlab-models-"))
        self.addCleanup(shutil.rmtree, folder, True)
        good = folder / "octahedron.3ds"
        good.write_bytes(octahedron_3ds(50.0))
        self.open_page()
        self.assertEqual(self.element("open-model").text, "Open a model\u2026")

        # A good file through the picker is drawn fitted from the next frame on.
        self.element("model-file").send_keys(str(good))
        self.wait_until(lambda: self.text_of("message") == "octahedron.3ds: 6 vertices, 8 faces",
                        "the picked model's message")
        self.wait_frames(2, "frames of the picked model")
        shown = self.read_canvas()
        self.assert_frame(shown, "the picked model", "--model", str(good), "--fit", "--mode", "0")
        knot = reference_rgba("--mode", "0", "--frame", str(shown["frame"]))
        self.assertGreater(differing_pixels(shown["pixels"], knot), 0, "the picked model is not drawn")

        # A bad file dropped: the render tool's message, and the model drawn stays.
        faces = octahedron_faces()
        bad_files = [  # name, bytes, the message where it is not the render tool's
            ("cut.3ds", octahedron_3ds(50.0)[:-3], None),
            ("index.3ds", octahedron_3ds(50.0, [(0, 2, 6)] + faces[1:]), None),
            # the page names what it reads, which is less than the Linux tool reads
            ("spinlab.png", (ROOT / "app/icons/hicolor/64x64/apps/spinlab.png").read_bytes(),
             "spinlab.png: unknown extension .png; this build reads .3ds, .obj, .gltf and .glb files"),
            ("flat.obj", b"v 0 0 0\nv 1 0 0\nf 1 2 3\n", None),
            ("huge.3ds", None,  # one byte over the limit, all zeros
             f"huge.3ds: file too large: {MAX_MODEL_BYTES + 1} bytes, the limit is 256 MiB "
             f"({MAX_MODEL_BYTES} bytes)"),
            # a file of assimp export, which the Linux tool reads and the page does not
            ("corner.ply", (ROOT / "tools/fuzz/corpus-ply/bunny-corner-ascii.ply").read_bytes(),
             "corner.ply: PLY files are not read by this build; it reads 3DS, OBJ, glTF and GLB"),
        ]
        for name, data, message in bad_files:
            with self.subTest(name):
                path = folder / name
                if data is None:
                    with open(path, "wb") as file:
                        file.truncate(MAX_MODEL_BYTES + 1)
                else:
                    path.write_bytes(data)
                expected = message or self.tool_message(path, name)
                self.browser.execute_script(
                    DROP_SCRIPT, name, None if data is None else base64.b64encode(data).decode(),
                    MAX_MODEL_BYTES + 1 if data is None else len(data))
                self.wait_until(lambda: self.text_of("message") == expected, f"the message {expected!r}")
                self.wait_frames(2, f"frames after {name}")
                self.assert_frame(self.read_canvas(), f"after {name}", "--model", str(good), "--fit",
                                  "--mode", "0")

        # A good file dropped on a stopped page is drawn at once, in the frame on the canvas.
        self.element("stop-start").click()
        stopped = self.wait_for(lambda s: s["running"] == 0, "the loop to stop")
        big = folder / "big.3ds"
        big.write_bytes(octahedron_3ds(80.0))
        self.browser.execute_script(DROP_SCRIPT, big.name, base64.b64encode(big.read_bytes()).decode(), 0)
        self.wait_until(lambda: self.text_of("message") == "big.3ds: 6 vertices, 8 faces",
                        "the dropped model's message")
        shown = self.read_canvas()
        self.assertEqual((shown["frame"], shown["running"]), (stopped["frame"], 0))
        self.assert_frame(shown, "the model dropped while stopped", "--model", str(big), "--fit",
                          "--mode", "0")

        # An OBJ file dropped, as the render tool reads it, fitted.
        self.element("stop-start").click()
        self.wait_for(lambda s: s["running"] == 1, "the loop to run again")
        tetra = folder / "tetra.obj"
        tetra.write_bytes(b"v 0 0 0\nv 1 0 0\nv 0 0 -1\nv 0 1 0\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n")
        self.browser.execute_script(DROP_SCRIPT, tetra.name, base64.b64encode(tetra.read_bytes()).decode(), 0)
        self.wait_until(lambda: self.text_of("message") == "tetra.obj: 4 vertices, 4 faces",
                        "the dropped OBJ model's message")
        self.wait_frames(2, "frames of the OBJ model")
        self.assert_frame(self.read_canvas(), "the OBJ model", "--model", str(tetra), "--fit", "--mode", "0")

        # The same tetrahedron as a GLB, as the render tool reads it; as a .gltf naming a
        # buffer in another file it is refused, the page having no folder to read it from.
        vertices = [(0, 0, 0), (1, 0, 0), (0, 0, -1), (0, 1, 0)]
        faces = [(0, 2, 1), (0, 1, 3), (1, 2, 3), (2, 0, 3)]
        glb = folder / "tetra.glb"
        glb.write_bytes(tetra_gltf(vertices, faces))
        self.browser.execute_script(DROP_SCRIPT, glb.name, base64.b64encode(glb.read_bytes()).decode(), 0)
        self.wait_until(lambda: self.text_of("message") == "tetra.glb: 4 vertices, 4 faces",
                        "the dropped GLB model's message")
        self.wait_frames(2, "frames of the GLB model")
        self.assert_frame(self.read_canvas(), "the GLB model", "--model", str(glb), "--fit", "--mode", "0")
        separate = tetra_gltf(vertices, faces, "tetra.bin")
        self.browser.execute_script(DROP_SCRIPT, "tetra.gltf", base64.b64encode(separate).decode(), 0)
        expected = ("tetra.gltf: buffer 0 is in another file (tetra.bin), which a model without a "
                    "folder cannot read: use .glb or data: URIs")
        self.wait_until(lambda: self.text_of("message") == expected, f"the message {expected!r}")

    def wait_for_canvas_size(self, size, what):
        return self.wait_until(lambda: self.browser.execute_script(
            "const c = document.getElementById('canvas'); return [c.width, c.height];") == list(size),
            what)

    def status_size(self):
        status = STATUS_LINE.fullmatch(self.text_of("status") or "")
        return (int(status["width"]), int(status["height"])) if status else None

    def test_size_choice_draws_the_render_tools_frame_at_that_size_and_the_status_line_names_it(self):
        self.open_page()
        choice = Select(self.element("picture-size"))
        self.assertEqual([o.text for o in choice.options],
                         ["800 × 450", "1280 × 720", "1920 × 1080", "Fill the window"])
        self.assertEqual(self.status_size() or self.wait_until(self.status_size, "a status line"),
                         (WIDTH, HEIGHT))
        largest = self.browser.execute_script("return Module._spinlabMaxPictureSide()")
        self.assertEqual(largest, 4096)

        def fill_size():
            """What "Fill the window" must give: the window's width inside the page's
            margins, its height below the canvas's top less a line for the status."""
            return tuple(self.browser.execute_script("""
                const canvas = document.getElementById('canvas');
                const status = document.getElementById('status');
                const top = canvas.getBoundingClientRect().top + window.scrollY;
                const below = status.offsetHeight + parseFloat(getComputedStyle(status).marginTop) + 24;
                const side = (px) => Math.max(16, Math.min(4096, Math.floor(px * devicePixelRatio)));
                return [side(document.body.clientWidth), side(window.innerHeight - top - below)];"""))

        for value, size in [("1280x720", (1280, 720)), ("1920x1080", (1920, 1080)),
                            ("fill", None), ("800x450", (WIDTH, HEIGHT))]:
            with self.subTest(value):
                choice.select_by_value(value)
                want = size or fill_size()
                self.wait_for_canvas_size(want, f"a {want[0]}x{want[1]} canvas")
                self.wait_frames(2, f"frames at {value}")
                shown = self.read_canvas()
                self.assertEqual((shown["width"], shown["height"]), want)
                self.assert_frame(shown, f"at {value}", *self.tool_view(shown))
                self.wait_until(lambda: self.status_size() == want,
                                f"the status line naming {want[0]}x{want[1]}")
                # Shown unscaled: filling, one canvas pixel is one device pixel.
                box = self.browser.execute_script("""
                    const r = document.getElementById('canvas').getBoundingClientRect();
                    return [r.width * devicePixelRatio, r.height * devicePixelRatio];""")
                if value == "fill":
                    self.assertEqual([round(side) for side in box], list(want))

        # Filling, the picture follows the window.
        choice.select_by_value("fill")
        before = fill_size()
        self.wait_for_canvas_size(before, "the filling canvas")
        self.browser.set_window_size(700, 640)
        after = self.wait_until(lambda: fill_size() != before and fill_size(), "a smaller window")
        self.wait_for_canvas_size(after, f"a canvas of the smaller window, {after}")
        self.wait_frames(2, "frames in the smaller window")
        shown = self.read_canvas()
        self.assert_frame(shown, "in the smaller window", *self.tool_view(shown))

        # A stopped page draws its frame again at once, at the new size.
        self.element("stop-start").click()
        stopped = self.wait_for(lambda s: s["running"] == 0, "the loop to stop")
        choice.select_by_value("1280x720")
        self.wait_for_canvas_size((1280, 720), "a 1280x720 canvas while stopped")
        shown = self.read_canvas()
        self.assertEqual((shown["frame"], shown["running"]), (stopped["frame"], 0))
        self.assert_frame(shown, "redrawn while stopped", *self.tool_view(shown))
        self.assertEqual(self.status_size(), (1280, 720))

    def test_favicon_is_linked_and_served(self):
        self.browser.get(self.server.url)
        href = self.browser.execute_script(
            "const link = document.querySelector('link[rel~=icon]'); return link && link.href;")
        self.assertIsNotNone(href, "the page links no icon")
        with urllib.request.urlopen(href, timeout=WAIT_SECONDS) as response:
            self.assertEqual(response.headers["Content-Type"], "image/png")
            self.assertEqual(response.read(), (ROOT / "app/icons/hicolor/64x64/apps/spinlab.png").read_bytes())

    def test_page_says_why_it_cannot_run_opened_from_disk_or_without_its_module(self):
        def served_without(missing):
            folder = Path(tempfile.mkdtemp(prefix="spinlab-web-"))
            self.addCleanup(shutil.rmtree, folder, True)
            for path in WEB_DIR.iterdir():
                if path.is_file() and path.name != missing:
                    shutil.copy(path, folder / path.name)
            server = Server(folder)
            self.addCleanup(server.close)
            return server.url

        def served_without_isolation():
            """Every file, by a server that sends no cross-origin isolation."""
            server = subprocess.Popen(
                ["/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                 "--directory", str(WEB_DIR)],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.addCleanup(server.stdout.close)
            self.addCleanup(server.wait, 10)
            self.addCleanup(server.kill)
            line = server.stdout.readline()
            port = re.search(r"port (\d+)", line)
            self.assertIsNotNone(port, f"http.server printed {line!r}")
            return f"http://127.0.0.1:{port[1]}/spinlab.html"

        cases = [
            ("opened from disk", lambda: (WEB_DIR / "spinlab.html").resolve().as_uri(),
             ["must be served", "file://", "tools/web.sh"]),
            ("served without its module", lambda: served_without("spinlab.wasm"), ["could not be loaded"]),
            ("served without its script", lambda: served_without("spinlab.js"),
             ["could not be loaded", "spinlab.js"]),
        ]
        if (WEB_DIR / "spinlab.worker.js").is_file():
            # The page's build draws on threads.
            cases.append(("served without cross-origin isolation", served_without_isolation,
                          ["cross-origin isolation", "tools/web.sh"]))
        for what, url, words in cases:
            with self.subTest(what):
                self.browser.get(url())
                failure = self.wait_until(lambda: self.text_of("failure"), "the failure message")
                for word in words:
                    self.assertIn(word, failure)
                self.assertTrue(all(not b.is_enabled() for b in self.browser.find_elements(
                    By.CSS_SELECTOR, ".controls button, .controls select")),
                    "controls offered on a page that cannot run")


if __name__ == "__main__":
    unittest.main(verbosity=2)
