#!/usr/bin/env python3
"""The web page as a user meets it, in headless Chromium (the system's
browser, driven through its WebDriver, Debian's chromium-driver and
python3-selenium): its canvas holds exactly the frames of the x86 render
tool, and its keys act as in the programs.

    SPINLAB_WEB_DIR=build/web/app SPINLAB_REFERENCE_RENDER_TOOL=build/release/tools/spinlab-render \\
        python3 tests/web/page_test.py
"""

import base64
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
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ROOT = Path(__file__).resolve().parents[2]
WIDTH, HEIGHT = 800, 450
WEB_DIR = Path(os.environ.get("SPINLAB_WEB_DIR", ROOT / "build/web/app"))
REFERENCE_TOOL = Path(os.environ.get("SPINLAB_REFERENCE_RENDER_TOOL",
                                     ROOT / "build/release/tools/spinlab-render"))
WAIT_SECONDS = 20


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def reference_rgba(*args):
    """The render tool's frame as the canvas holds it: red, green, blue, opaque."""
    bgra = subprocess.run([str(REFERENCE_TOOL), *args, "--color", "-"], check=True,
                          stdout=subprocess.PIPE, timeout=120).stdout
    assert len(bgra) == WIDTH * HEIGHT * 4, f"reference frame of {len(bgra)} bytes"
    rgba = bytearray(len(bgra))
    rgba[0::4], rgba[1::4], rgba[2::4] = bgra[2::4], bgra[1::4], bgra[0::4]
    rgba[3::4] = b"\xff" * (WIDTH * HEIGHT)
    return bytes(rgba)


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])


# The settings of the frame on the canvas; null before the module runs.
SETTINGS_SCRIPT = """
    if (typeof Module === 'undefined' || !Module._spinlabShownFrame) return null;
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
            pixels: btoa(text)};
"""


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
                f"--window-size={WIDTH + 100},{HEIGHT + 200}",
                "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0"]
        # Chromium refuses to run as root inside its sandbox.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        browser = subprocess.Popen(args + ["about:blank"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        reference = reference_rgba(*tool_args, "--frame", str(shown["frame"]))
        self.assertEqual(differing_pixels(shown["pixels"], reference), 0,
                         f"{what} frame {shown['frame']} differs from spinlab-render")

    def test_page_shows_render_frame_images_and_answers_space_keypad_plus_tab_and_escape(self):
        self.browser.get(self.server.url)
        self.assertEqual(self.browser.title, "Orbit Canvas")
        self.assertEqual(self.browser.find_element(By.ID, "caption").text, "Orbit Canvas")
        canvas = self.browser.find_element(By.ID, "canvas")
        self.assertEqual([int(canvas.get_attribute("width")), int(canvas.get_attribute("height"))],
                         [WIDTH, HEIGHT])
        # Keys go to the page body, as a user's would after a click.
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

        # The main keyboard's plus does nothing; keypad plus zooms by 1.2 in floats.
        self.assertEqual(self.press_and_wait("=", "the main keyboard's =")["zoom"], 3)
        self.assertEqual(self.press_and_wait("+", "the main keyboard's +")["zoom"], 3)
        self.press(Keys.ADD)
        self.wait_for(lambda s: s["zoom"] != 3, "a zoomed frame")
        zoomed = self.read_canvas()
        self.assertEqual(zoomed["zoom"], float32(3 * float32(1.2)))
        self.assert_frame(zoomed, "zoomed mode 1", "--mode", "1", "--zoom-keys", "+")
        unzoomed = reference_rgba("--mode", "1", "--frame", str(zoomed["frame"]))
        self.assertGreater(differing_pixels(zoomed["pixels"], unzoomed), 0,
                           "the zoomed frame equals the unzoomed one")

        # Tab: new lights (seeded from the clock), so the same frame looks different.
        self.press_and_wait(Keys.TAB, "Tab")
        lit = self.read_canvas()
        self.assertEqual(lit["mode"], 1)
        stored = reference_rgba("--mode", "1", "--zoom-keys", "+", "--frame", str(lit["frame"]))
        self.assertGreater(differing_pixels(lit["pixels"], stored), 0,
                           f"frame {lit['frame']} after Tab still has the stored lights")

        # Escape stops the loop: no frame after it.
        self.press(Keys.ESCAPE)
        stopped = self.wait_for(lambda s: s["running"] == 0, "the loop to stop")
        time.sleep(0.3)
        self.assertEqual(self.read_canvas()["frame"], stopped["frame"], "frames went on after Escape")

        # No script errors, and no failed request (the favicon is served too).
        errors = [entry["message"] for entry in self.browser.get_log("browser")
                  if entry.get("level") == "SEVERE"]
        self.assertEqual(errors, [], "errors on the page")

    def test_favicon_is_linked_and_served(self):
        self.browser.get(self.server.url)
        href = self.browser.execute_script(
            "const link = document.querySelector('link[rel~=icon]'); return link && link.href;")
        self.assertIsNotNone(href, "the page links no icon")
        with urllib.request.urlopen(href, timeout=WAIT_SECONDS) as response:
            self.assertEqual(response.headers["Content-Type"], "image/png")
            self.assertEqual(response.read(), (ROOT / "app/icons/spinlab.png").read_bytes())


if __name__ == "__main__":
    unittest.main(verbosity=2)
