// The page kept offline in Firefox ESR, as test_offline.py keeps it in
// Chromium and WebKit: served by scripts/web.sh --serve from a copy of the
// built site, after one visit a reload with the server stopped draws the
// same picture as velmora-render; a rebuilt site replaces the cache on the
// next visit; and the first picture's time, cold and warm (printed;
// VELMORA_FIRST_PICTURE_RUNS=<n> new profiles in place of 2). Firefox
// installs no web app on the desktop, so its manifest has no check here.
//
// Usage: node test_firefox_offline.mjs SITE_DIR VELMORA_RENDER
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { test, beforeEach, afterEach } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..');
const [site, render] = process.argv.slice(2).map((p) => path.resolve(p));
const pageChecks = fs.readFileSync(path.join(here, 'page_checks.js'), 'utf8');

// scripts/web.sh --serve for the site folder `dir`, at a free port.
async function serve(dir) {
  const child = spawn(path.join(root, 'scripts', 'web.sh'), ['--serve'], {
    env: { ...process.env, PORT: '0', HOST: '127.0.0.1', VELMORA_WEB_BUILD_DIR: path.dirname(dir),
           VELMORA_SERVE_QUIET: '1' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const first = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`web.sh ended with ${code}`)));
  });
  const url = first.match(/http:\/\/\S+?:\d+\//)[0];
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
  return { url, stop };
}

function renderRgba(s, w, h) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-ff-'));
  const png = path.join(dir, 'view.png');
  const r = spawnSync(render, ['--rotation', String(s.rotation), '--ratio', String(s.ratio), '--density',
                               String(s.density), '--pattern', s.pattern, '--method', s.method,
                               '--size', `${w}x${h}`, '--png', png]);
  assert.equal(r.status, 0, String(r.stderr));
  const out = spawnSync('convert', ['png:-', '-depth', '8', 'rgba:-'], { input: fs.readFileSync(png),
                                                                          maxBuffer: 1 << 30 });
  fs.rmSync(dir, { recursive: true });
  return out.stdout;
}

// The worker's version and list of files, as the build wrote them.
function workerOf(dir) {
  const text = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  return { version: text.match(/const VERSION = "([0-9a-f]+)";/)[1],
           files: JSON.parse(text.match(/const FILES = (\[.*?\]);/)[1]) };
}

// The caches by name with the paths each keeps, once a worker controls the
// page.
const kept = (page) => page.evaluate(async () => {
  await navigator.serviceWorker.ready;
  while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
  const all = {};
  for (const name of await caches.keys()) {
    all[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname).sort();
  }
  return all;
});

function keeps(dir) {
  const { version, files } = workerOf(dir);
  return { [`velmora-${version}`]: files.map((f) => '/' + f).sort() };
}

async function ready(page) {
  await page.waitForFunction(() => !!(window.velmora && window.velmora.ready), { timeout: 60000 });
  assert.ok(await page.evaluate(() => window.velmora.ready), 'the page did not start');
  await page.evaluate(pageChecks);
}

async function pixels(page) {
  const [w, h, data] = await page.evaluate(() => velmoraChecks.pixels());
  return { w, h, rgba: Buffer.from(data, 'base64') };
}

async function assertMatchesRender(page, what) {
  const s = await page.evaluate(() => window.velmora.state());
  assert.equal(s.failure, null, what);
  const { w, h, rgba } = await pixels(page);
  assert.ok(rgba.equals(renderRgba(s, w, h)), `${what} at ${w} x ${h}: the picture differs from velmora-render's`);
}

const launch = () => puppeteer.launch({
  browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false,
  extraPrefsFirefox: { 'intl.accept_languages': 'en-US' },
});

let tmp, copy, server, browser, page;

beforeEach(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-offline-'));
  copy = path.join(tmp, 'site');
  fs.cpSync(site, copy, { recursive: true });
  server = await serve(copy);
  browser = await launch();
  page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800 });
});

afterEach(async () => {
  await browser.close();
  await server.stop();
  fs.rmSync(tmp, { recursive: true });
});

test('after one visit the page loads and draws without the server', async () => {
  await page.goto(server.url);
  await ready(page);
  assert.deepEqual(await kept(page), keeps(copy));
  const before = await pixels(page);
  await server.stop();
  assert.equal(await page.evaluate(() => fetch('bench.html').then(() => 'answered', (e) => e.name)), 'TypeError',
               'the server still answers');
  await page.reload();
  await ready(page);
  await assertMatchesRender(page, 'offline, reloaded');
  const after = await pixels(page);
  assert.deepEqual([after.w, after.h], [before.w, before.h]);
  assert.ok(after.rgba.equals(before.rgba), 'the picture changed offline');
});

test('a rebuilt site replaces the cache on the next visit', async () => {
  await page.goto(server.url);
  await ready(page);
  const old = await kept(page);
  assert.deepEqual(old, keeps(copy));
  fs.appendFileSync(path.join(copy, 'velmora.css'), '\n/* rebuilt */\n');
  const r = spawnSync('/usr/bin/python3', [path.join(root, 'web', 'make_offline.py'), copy,
                                           path.join(root, 'web', 'sw.js')]);
  assert.equal(r.status, 0, String(r.stderr));
  const want = keeps(copy);
  assert.notDeepEqual(Object.keys(want), Object.keys(old));

  // A plain visit: the page reloads itself once the new worker has taken
  // over, and the old cache is gone.
  await page.goto(server.url);
  const deadline = Date.now() + 60000;
  for (;;) {
    const now = await kept(page).catch((e) => ({ error: String(e) }));
    if (!now.error && JSON.stringify(now) === JSON.stringify(want)) break;
    assert.ok(Date.now() < deadline, `the cache stays ${JSON.stringify(now)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
  await ready(page);
  assert.equal(await page.evaluate(() => performance.getEntriesByType('navigation')[0].type), 'reload');
  await server.stop();
  const css = await page.evaluate(() => fetch('velmora.css').then((r) => r.text()));
  assert.ok(css.endsWith('/* rebuilt */\n'), 'the new style is not kept');
  await assertMatchesRender(page, 'the new build, offline');
});

test('first picture after navigation, cold and warm (reported)', async () => {
  const mark = () => page.evaluate(() => performance.getEntriesByName('velmora-first-picture')[0].startTime);
  const cold = [], warm = [];
  const runs = Number(process.env.VELMORA_FIRST_PICTURE_RUNS || 2);
  for (let run = 0; run < runs; ++run) {
    if (run > 0) {
      await browser.close();
      browser = await launch();
      page = await browser.newPage();
      await page.setViewport({ width: 1000, height: 800 });
    }
    await page.goto(server.url);
    await ready(page);
    cold.push(await mark());
    await kept(page);
    for (let i = 0; i < 2; ++i) {
      await page.goto(server.url);
      await ready(page);
      warm.push(await mark());
    }
  }
  assert.deepEqual([cold.length, warm.length], [runs, 2 * runs]);
  const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
  const list = (a) => a.map((t) => t.toFixed(0)).join(', ');
  console.log(`  firefox: first picture after navigation, cold cache: median ${median(cold).toFixed(0)} ms ` +
              `(${list(cold)}); warm (service worker): median ${median(warm).toFixed(0)} ms (${list(warm)})`);
});
