// The web page as a user meets it, in headless Chromium (the system's
// browser, driven by puppeteer-core): its canvas holds exactly the frames of
// the x86 render tool, and its keys act as in the programs.
//
//   SPINLAB_WEB_DIR=build/web/app SPINLAB_REFERENCE_RENDER_TOOL=build/release/tools/spinlab-render \
//     node --test tests/web/page_test.js
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../tools/web/serve.js');

const WIDTH = 800;
const HEIGHT = 450;
const webDir = process.env.SPINLAB_WEB_DIR || 'build/web/app';
const referenceTool = process.env.SPINLAB_REFERENCE_RENDER_TOOL || 'build/release/tools/spinlab-render';

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

// The reference frame as the canvas holds it: red, green, blue, opaque.
function referenceRgba(args) {
  const bgra = execFileSync(referenceTool, [...args, '--color', '-'], { maxBuffer: 1 << 24 });
  assert.strictEqual(bgra.length, WIDTH * HEIGHT * 4, 'reference frame size');
  const rgba = Buffer.alloc(bgra.length);
  for (let i = 0; i < bgra.length; i += 4) {
    rgba[i] = bgra[i + 2];
    rgba[i + 1] = bgra[i + 1];
    rgba[i + 2] = bgra[i];
    rgba[i + 3] = 255;
  }
  return rgba;
}

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) ++count;
  }
  return count;
}

// The canvas and the settings of the frame it shows, read in one go: no
// animation frame can run in between.
async function readCanvas(page) {
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return {
      frame: Module._spinlabShownFrame(),
      mode: Module._spinlabShownMode(),
      zoom: Module._spinlabShownZoom(),
      running: Module._spinlabRunning(),
      pixels: btoa(text),
    };
  });
  shown.pixels = Buffer.from(shown.pixels, 'base64');
  return shown;
}

// The settings of the frame on the canvas; null before the module runs.
function settings(page) {
  return page.evaluate(() => typeof Module !== 'undefined' && Module._spinlabShownFrame
    ? { frame: Module._spinlabShownFrame(), mode: Module._spinlabShownMode(),
        zoom: Module._spinlabShownZoom(), running: Module._spinlabRunning() }
    : null);
}

async function waitFor(page, predicate, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const shown = await settings(page);
    if (shown && predicate(shown)) return shown;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Frames advance by at least `count` from `from` (modulo 256).
const advanced = (from, count) => (shown) => ((shown.frame - from) & 255) >= count;

// Presses a key and waits three frames: the key is worked off after the
// next frame and shows in the one after.
async function pressAndWait(page, key) {
  const before = await settings(page);
  await page.keyboard.press(key);
  return waitFor(page, advanced(before.frame, 3), `three frames after ${key}`);
}

test('the page shows renderFrame images and answers Space, keypad plus, Tab and Escape', async (t) => {
  const chromium = findOnPath('chromium');
  assert.ok(chromium, 'chromium is not on the PATH (Debian: chromium)');
  assert.ok(fs.existsSync(path.join(webDir, 'spinlab.html')), `no spinlab.html in ${webDir}`);

  const server = await serve(webDir, 0);
  t.after(() => server.close());
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'spinlab-chromium-'));
  t.after(() => fs.rmSync(profile, { recursive: true, force: true }));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    `--window-size=${WIDTH + 100},${HEIGHT + 200}`];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, ignoreDefaultArgs: true, args, pipe: true });
  t.after(() => browser.close());
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));

  const url = `http://127.0.0.1:${server.address().port}/spinlab.html`;
  await page.goto(url, { waitUntil: 'load' });
  assert.strictEqual(await page.title(), 'Orbit Canvas');
  assert.strictEqual(await page.$eval('#caption', (e) => e.textContent), 'Orbit Canvas');
  assert.deepStrictEqual(await page.$eval('#canvas', (c) => [c.width, c.height]), [WIDTH, HEIGHT]);

  // Mode 0 turning: the frame on the canvas is the render tool's frame.
  const first = await waitFor(page, (s) => s.running === 1, 'the first frame');
  await waitFor(page, advanced(first.frame, 3), 'three more frames');
  const mode0 = await readCanvas(page);
  assert.strictEqual(mode0.mode, 0);
  assert.strictEqual(differingPixels(mode0.pixels, referenceRgba(['--mode', '0', '--frame', String(mode0.frame)])), 0,
    `mode 0 frame ${mode0.frame} differs from spinlab-render`);

  // Space: mode 1.
  await page.keyboard.press('Space');
  await waitFor(page, (s) => s.mode === 1, 'mode 1');
  const mode1 = await readCanvas(page);
  assert.strictEqual(mode1.mode, 1);
  assert.strictEqual(differingPixels(mode1.pixels, referenceRgba(['--mode', '1', '--frame', String(mode1.frame)])), 0,
    `mode 1 frame ${mode1.frame} differs from spinlab-render`);

  // The main keyboard's plus does nothing; keypad plus zooms by 1.2 in floats.
  const afterEqual = await pressAndWait(page, 'Equal');
  assert.strictEqual(afterEqual.zoom, 3);
  await page.keyboard.press('NumpadAdd');
  await waitFor(page, (s) => s.zoom !== 3, 'a zoomed frame');
  const zoomed = await readCanvas(page);
  assert.strictEqual(zoomed.zoom, Math.fround(3 * Math.fround(1.2)));
  const zoomedReference = referenceRgba(['--mode', '1', '--zoom-keys', '+', '--frame', String(zoomed.frame)]);
  assert.strictEqual(differingPixels(zoomed.pixels, zoomedReference), 0,
    `zoomed mode 1 frame ${zoomed.frame} differs from spinlab-render`);
  assert.ok(differingPixels(zoomed.pixels, referenceRgba(['--mode', '1', '--frame', String(zoomed.frame)])) > 0,
    'the zoomed frame equals the unzoomed one');

  // Tab: new lights (seeded from the clock), so the same frame looks different.
  await pressAndWait(page, 'Tab');
  const lit = await readCanvas(page);
  assert.strictEqual(lit.mode, 1);
  assert.ok(differingPixels(lit.pixels, referenceRgba(['--mode', '1', '--zoom-keys', '+', '--frame', String(lit.frame)])) > 0,
    `frame ${lit.frame} after Tab still has the stored lights`);

  // Escape stops the loop: no frame after it.
  await page.keyboard.press('Escape');
  const stopped = await waitFor(page, (s) => s.running === 0, 'the loop to stop');
  await new Promise((resolve) => setTimeout(resolve, 300));
  const later = await readCanvas(page);
  assert.strictEqual(later.frame, stopped.frame, 'frames went on after Escape');

  assert.deepStrictEqual(errors, [], 'errors on the page');
});
