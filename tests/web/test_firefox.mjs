// The web edition in Firefox ESR, driven over WebDriver BiDi by
// puppeteer-core (no browser of its own): the checks of checks.json that
// test_page.py runs in Chromium and WebKit, and the copies where Firefox's
// clipboard takes them.
//
// Usage: node test_firefox.mjs SITE_DIR VELMORA_RENDER
// VELMORA_SHOTS=<dir> saves a screenshot at each size there.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test, before, after } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const [site, render] = process.argv.slice(2).map((p) => path.resolve(p));
const checks = JSON.parse(fs.readFileSync(path.join(here, 'checks.json'), 'utf8'));
const pageChecks = fs.readFileSync(path.join(here, 'page_checks.js'), 'utf8');
const axeSource = fs.readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
const shots = process.env.VELMORA_SHOTS;
const types = { '.html': 'text/html', '.css': 'text/css', '.mjs': 'text/javascript', '.js': 'text/javascript',
                '.wasm': 'application/wasm', '.png': 'image/png' };

// A static server for `dir` on 127.0.0.1; the module held back `wasmDelay`
// ms as on a slow line; `edit` may rewrite index.html.
function serve(dir, { wasmDelay = 0, edit = null } = {}) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    if (edit && name === '/index.html') body = Buffer.from(edit(body.toString('utf8')));
    const send = () => res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' })
      .end(body);
    if (name.endsWith('.wasm') && wasmDelay) setTimeout(send, wasmDelay); else send();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

function rgbaOfPng(png) {
  const out = spawnSync('convert', ['png:-', '-depth', '8', 'rgba:-'], { input: png, maxBuffer: 1 << 30 });
  assert.equal(out.status, 0, String(out.stderr));
  return out.stdout;
}

function pixelOfPng(png, x, y) {
  const out = spawnSync('convert', ['png:-', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-'], { input: png });
  return [...out.stdout.subarray(0, 3)];
}

function renderRgba(s, w, h, extra = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-ff-'));
  const png = path.join(dir, 'view.png');
  const r = spawnSync(render, ['--rotation', String(s.rotation), '--ratio', String(s.ratio), '--density',
                               String(s.density), '--pattern', s.pattern, '--method', s.method,
                               '--size', `${w}x${h}`, '--png', png, ...extra]);
  assert.equal(r.status, 0, String(r.stderr));
  const rgba = rgbaOfPng(fs.readFileSync(png));
  fs.rmSync(dir, { recursive: true });
  return rgba;
}

function differing(a, b) {
  let n = 0;
  for (let i = 0; i < Math.min(a.length, b.length); i += 4) {
    if (a.readUInt32BE(i) !== b.readUInt32BE(i)) ++n;
  }
  return n;
}

let browser, page, server, url;

// Firefox in a window of the test's X display (xvfb-run): headless, it
// keeps no image on its clipboard.
function firefoxOptions(prefs = {}) {
  return {
    headless: false,
    extraPrefsFirefox: {
      'intl.accept_languages': 'en-US',
      // navigator.clipboard.read() without a paste prompt, for the copies.
      'dom.events.testing.asyncClipboard': true,
      ...prefs,
    },
  };
}
const width = 1000, height = 800;

async function ready(p = page) {
  await p.waitForFunction(() => !!(window.velmora && window.velmora.ready), { timeout: 60000 });
  const ok = await p.evaluate(() => window.velmora.ready);
  if (!ok) throw new Error('the page did not start: ' + await p.evaluate(() => document.getElementById('Message').innerText));
  await p.evaluate(pageChecks);
}

async function open(at = url) {
  await page.goto(at);
  await ready();
}

const state = () => page.evaluate(() => window.velmora.state());
const active = () => page.evaluate(() => document.activeElement && document.activeElement.id);
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

async function assertCanvasMatchesRender(what, scale = 1) {
  const s = await state();
  assert.equal(s.failure, null, what);
  const [w, h, data] = await page.evaluate(() => velmoraChecks.pixels());
  assert.deepEqual([w, h], [s.width, s.height]);
  const css = await page.evaluate(() => velmoraChecks.rect('Img'));
  assert.ok(Math.abs(w - css.width * scale) <= 1, `${what}: canvas ${w} px for ${css.width} CSS px at ${scale}`);
  const got = Buffer.from(data, 'base64');
  const want = renderRgba(s, w, h);
  assert.equal(got.length, want.length, what);
  const n = differing(got, want);
  assert.equal(n, 0, `${what} at ${w} x ${h}: ${n} pixels differ`);
  return [w, h];
}

async function dragTo(id, value) {
  const plan = await page.evaluate((i, v) => velmoraChecks.dragPlan(i, v), id, value);
  await page.mouse.move(plan.x, plan.from);
  await page.mouse.down();
  await page.mouse.move(plan.x, plan.to, { steps: 4 });
  await page.mouse.up();
}

async function act(step) {
  if (step.keys) {
    await page.focus('#' + step.on);
    for (const k of step.keys) await page.keyboard.press(k);
  } else if (step.drag) {
    await dragTo(step.drag, step.to);
  } else if (step.press) {
    const plan = await page.evaluate((i, v) => velmoraChecks.dragPlan(i, v), step.press, step.at);
    await page.mouse.click(plan.x, plan.press);
  } else if (step.click) {
    await page.click('#' + step.click);
  }
  if (step.then) await act(step.then);
}

const setByScript = (source) => page.evaluate((src) => window.velmora.set(new Function('return (' + src + ')')())
  .then(() => null, (e) => [e.name, e.message]), source);

before(async () => {
  ({ server, url } = await serve(site, { wasmDelay: 1500 }));
  browser = await puppeteer.launch({
    browser: 'firefox', executablePath: '/usr/bin/firefox-esr', ...firefoxOptions(),
  });
  page = await browser.newPage();
  await page.setViewport({ width, height });
});

after(async () => {
  if (browser) await browser.close();
  server.close();
});

test('loading shows white and a note, and the controls wait', async () => {
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await new Promise((r) => setTimeout(r, 800));
  const seen = await page.evaluate(() => {
    const note = document.getElementById('Loading');
    const r = document.getElementById('Img').getBoundingClientRect();
    return { note: !!note && getComputedStyle(note).opacity === '1', velmora: !!window.velmora,
             text: document.body.innerText,
             live: [...document.querySelectorAll('button')].filter((b) => !b.disabled).map((b) => b.id),
             bars: [...document.querySelectorAll('.bar')].map((b) => [b.getAttribute('aria-disabled'), b.tabIndex]),
             centre: [Math.round((r.left + r.right) / 2), Math.round((r.top + r.bottom) / 2)] };
  });
  const shot = await page.screenshot();
  assert.equal(seen.velmora, false, 'the module came before the test looked');
  assert.ok(seen.note, 'no loading note after 300 ms');
  assert.match(seen.text, /Loading/);
  assert.deepEqual(seen.live, []);
  assert.deepEqual(seen.bars, [['true', -1], ['true', -1], ['true', -1]]);
  assert.deepEqual(pixelOfPng(Buffer.from(shot), seen.centre[0], seen.centre[1] - 60), [255, 255, 255]);
  await ready();
  assert.equal(await page.evaluate(() => !!document.getElementById('Loading')), false);
});

test('start and settings through keys, pointer and buttons', async (t) => {
  await open();
  const s = await state();
  for (const k of ['rotation', 'ratio', 'density', 'pattern', 'method']) assert.equal(s[k], checks.start[k], k);
  assert.equal(await active(), checks.start.focus);
  await assertCanvasMatchesRender('start');
  for (const step of checks.steps) {
    await t.test(step.name, async () => {
      await act(step);
      await frame();
      const now = await state();
      for (const [k, v] of Object.entries(step.expect)) assert.equal(now[k], v, `${step.name}: ${k}`);
      if (step.compare) await assertCanvasMatchesRender(step.name);
    });
  }
});

test('the thumb travels the whole bar', async () => {
  await open();
  for (const [bar, low, high] of [['ScrollBar1', 0, 360], ['ScrollBar2', 0, 30], ['ScrollBar3', 10, 80]]) {
    await page.focus('#' + bar);
    await page.keyboard.press('Home');
    const top = await page.evaluate((id) => velmoraChecks.thumb(id), bar);
    await page.keyboard.press('End');
    const bottom = await page.evaluate((id) => velmoraChecks.thumb(id), bar);
    assert.equal(await page.$eval('#' + bar, (e) => e.getAttribute('aria-valuenow')), String(high));
    assert.ok(Math.abs(top.top - (top.barTop + 1)) <= 0.5, `${bar} at Min: thumb at ${top.top}, bar at ${top.barTop}`);
    assert.ok(Math.abs(bottom.bottom - (bottom.barBottom - 1)) <= 0.5, `${bar} at Max`);
    assert.ok(Math.abs(top.x - bottom.x) <= 0.5, 'the thumb moved sideways');
    assert.ok(bottom.top - top.top > 100);
    await page.keyboard.press('Home');
    assert.equal(await page.$eval('#' + bar, (e) => e.getAttribute('aria-valuenow')), String(low));
  }
});

test('values are shown and spoken', async () => {
  await open();
  for (const c of checks.valuetext) {
    assert.equal(await setByScript(JSON.stringify(c.set)), null);
    const got = await page.$eval('#' + c.bar, (e) => ({
      text: e.getAttribute('aria-valuetext'), role: e.getAttribute('role'),
      orientation: e.getAttribute('aria-orientation'),
      label: document.getElementById(e.getAttribute('aria-labelledby')).innerText,
      shown: document.getElementById('Value' + e.id.slice(-1)).innerText }));
    assert.equal(got.text, c.en);
    assert.equal(got.role, 'slider');
    assert.equal(got.orientation, 'vertical');
    if (c.shown) assert.equal(got.shown, c.shown);
    assert.match(got.label, /^(回転|比|半径)\s*[A-Z][a-z]+$/);
  }
});

test('keys on the buttons, the focus through a resize, the Tab order', async () => {
  await open();
  for (const [button, key, [k, v]] of [['sbmode4', 'Enter', ['pattern', 'square']], ['sbMode6', ' ', ['pattern', 'hex']],
                                       ['sbXor', ' ', ['method', 'xor']], ['sbColor2', 'Enter', ['method', 'merge']]]) {
    await page.focus('#' + button);
    await page.keyboard.press(key);
    await frame();
    assert.equal((await state())[k], v, `${key} on ${button}`);
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none');
  }
  await page.focus('#ScrollBar3');
  const was = await state();
  await page.setViewport({ width: 700, height: 900 });
  await page.waitForFunction((w) => window.velmora.state().width !== w, {}, was.width);
  await frame();
  assert.equal(await active(), 'ScrollBar3');
  await page.keyboard.press('ArrowDown');
  await frame();
  assert.equal((await state()).density, was.density + 1);
  await page.setViewport({ width, height });
  // From the rotation bar, which has the focus at start, Tab goes on
  // through the buttons, out of the page, round to the ratio bar and on.
  await open();
  const order = [];
  for (let i = 0; i < checks.tabOrder.length + 2; ++i) {
    await page.keyboard.press('Tab');
    const id = await active();
    if (id) order.push(id);
  }
  const start = checks.tabOrder.indexOf('ScrollBar1') + 1;
  assert.deepEqual(order, [...checks.tabOrder, ...checks.tabOrder].slice(start, start + order.length));
  assert.ok(order.length >= checks.tabOrder.length);
});

test('set() refuses nonsense and changes nothing', async () => {
  await open();
  assert.equal(await setByScript("{rotation: 33, ratio: 7, density: 25, pattern: 'square', method: 'xor'}"), null);
  const was = await state();
  for (const [source, error] of checks.refused) {
    const got = await setByScript(source);
    assert.ok(got, `${source} accepted`);
    assert.equal(got[0], error, `${source}: ${got[1]}`);
    assert.deepEqual(await state(), was);
  }
  await assertCanvasMatchesRender('after the refusals');
});

async function checkSize(size) {
  await page.setViewport({ width: size.width, height: size.height });
  await open();
  const layout = await page.evaluate(() => velmoraChecks.layout());
  assert.deepEqual(layout.viewport, [size.width, size.height]);
  assert.equal(layout.fingers, size.fingers);
  for (const [bar, length] of layout.bars) assert.ok(length >= 150, `${bar} is ${length} long`);
  if (size.fingers) {
    for (const [id, w, h] of layout.targets) assert.ok(Math.min(w, h) >= 44, `${id} is ${w} x ${h}`);
  }
  assert.deepEqual(layout.overlaps, []);
  assert.deepEqual(layout.outside, []);
  assert.deepEqual(layout.spills, []);
  assert.ok(layout.scrollWidth <= size.width, 'the page scrolls sideways');
  assert.doesNotMatch(layout.viewportMeta, /user-scalable\s*=\s*no|maximum-scale/);
  // The Save region after the window's form, which fills a wide screen.
  assert.ok(layout.savingTop >= layout.form[1] - 0.5, `Save at ${layout.savingTop}, the form to ${layout.form[1]}`);
  if (!size.fingers) assert.deepEqual(layout.form, [0, size.height]);
  if (size.compare) await assertCanvasMatchesRender(size.name, size.scale);
  if (size.axe) {
    await page.evaluate(axeSource);
    const found = await page.evaluate(() => velmoraChecks.axe());
    console.error(`  axe at ${size.name} in firefox: ${found.length} serious or critical`);
    assert.deepEqual(found, []);
  }
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, `firefox-${size.name}.png`) });
  }
}

test('every size', async (t) => {
  for (const size of checks.sizes.filter((s) => s.scale === 1)) await t.test(size.name, () => checkSize(size));
  await page.setViewport({ width, height });
});

// Firefox's emulated ratio does not reach the canvas's device pixel box: the
// sizes at ratio 3 in a browser started at that ratio.
test('every size at ratio 3', async (t) => {
  const first = [browser, page];
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr',
                                     ...firefoxOptions({ 'layout.css.devPixelsPerPx': '3' }) });
  try {
    page = await browser.newPage();
    for (const size of checks.sizes.filter((s) => s.scale === 3)) await t.test(size.name, () => checkSize(size));
  } finally {
    await browser.close();
    [browser, page] = first;
  }
});


test('without WebAssembly the page says so', async () => {
  const bare = await serve(site, { edit: (html) => html.replace('<head>', '<head><script>delete window.WebAssembly;</script>') });
  try {
    await page.goto(bare.url);
    await page.waitForFunction(() => !!(window.velmora && window.velmora.ready), { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.velmora.ready), false);
    const text = await page.$eval('#Message', (e) => (e.hidden ? '' : e.innerText));
    assert.match(text, /has no WebAssembly/);
    assert.match(text, /WebAssembly が使えない/);
    assert.ok(text.indexOf('has no WebAssembly') < text.indexOf('WebAssembly が使えない'), 'English first');
    assert.equal(await page.$$eval('button.speed, button.copy', (bs) => bs.filter((b) => !b.disabled).length), 0);
    const corner = await page.evaluate(() => {
      const r = document.getElementById('Img').getBoundingClientRect();
      return [Math.round(r.right) - 20, Math.round(r.bottom) - 20];
    });
    assert.deepEqual(pixelOfPng(Buffer.from(await page.screenshot()), ...corner), [255, 255, 255]);
  } finally {
    bare.server.close();
  }
});

function pngDensity(png) {
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), kind = png.toString('latin1', at + 4, at + 8);
    if (kind === 'pHYs') return [png.readUInt32BE(at + 8), png.readUInt32BE(at + 12), png[at + 16]];
    if (kind === 'IDAT') return null;
    at += 12 + length;
  }
  return null;
}

test('copies: queued, the last click wins, what Firefox takes', async () => {
  await open();
  await setByScript("{rotation: 44, ratio: 5, density: 20, method: 'xor'}");
  const s = await state();
  const readClipboard = () => page.evaluate(async () => {
    const items = await navigator.clipboard.read();
    const out = {};
    for (const t of items[0].types) {
      const b = new Uint8Array(await (await items[0].getType(t)).arrayBuffer());
      let s = '';
      for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
      out[t] = btoa(s);
    }
    return out;
  });
  // Clicked as a user clicks, one right after the other: Firefox lets the
  // page write the clipboard within a click. It takes no SVG: the picture's
  // PNG goes on the clipboard and the SVG is offered as a file.
  await page.click('#sbBitCopy');
  await page.click('#sbMetaCopy');
  await page.evaluate(() => window.velmora.copied());
  assert.equal(await page.$eval('#Status', (e) => e.textContent), 'Copied');
  const links = await page.$$eval('#Message a', (as) => as.map((a) => a.download));
  assert.deepEqual(links, ['velmora.svg']);
  let got = await readClipboard();
  assert.deepEqual(Object.keys(got), ['image/png']);
  const picture = rgbaOfPng(Buffer.from(got['image/png'], 'base64'));
  assert.equal(picture.length, 2000 * 2000 * 4, 'the picture, not the view, came last');
  assert.equal(differing(picture, renderRgba(s, 2000, 2000)), 0);
  console.error('  firefox: BitmapCopy then HiResCopy left the 2000 x 2000 PNG, the SVG offered as a file');
  // And the other way round: the view, at its device pixels.
  await page.click('#sbMetaCopy');
  await page.click('#sbBitCopy');
  await page.evaluate(() => window.velmora.copied());
  got = await readClipboard();
  const png = Buffer.from(got['image/png'], 'base64');
  const [, , data] = await page.evaluate(() => velmoraChecks.pixels());
  assert.ok(rgbaOfPng(png).equals(Buffer.from(data, 'base64')), 'the view came last');
  console.error(`  firefox: HiResCopy then BitmapCopy left the view; its density on the clipboard: ${JSON.stringify(pngDensity(png))}`);
});

// The bytes velmora-render writes for the setting and `args` (its output
// option first, the file right after it), at the view's size where given;
// a sweep's bar is set by the sweep alone.
function renderFile(setting, args, size = null) {
  const ending = { '--png': 'png', '--svg': 'svg', '--pdf': 'pdf', '--dxf': 'dxf', '--holes': 'csv', '--gif': 'gif' };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-ff-'));
  const out = path.join(dir, 'file.' + ending[args[0]]);
  const swept = args.flatMap((a, i) => (a === '--animate' ? [args[i + 1].split('=')[0]] : []));
  const command = [];
  for (const key of ['rotation', 'ratio', 'density', 'pattern', 'method']) {
    if (!swept.includes(key)) command.push('--' + key, String(setting[key]));
  }
  command.push(args[0], out, ...args.slice(1));
  if (size) command.push('--size', `${size[0]}x${size[1]}`);
  const r = spawnSync(render, command);
  assert.equal(r.status, 0, String(r.stderr));
  const data = fs.readFileSync(out);
  fs.rmSync(dir, { recursive: true });
  return data;
}

// A file with a PDF's dates blanked: the one part that is not the renderer's.
const undated = (data) => Buffer.from(data.toString('latin1')
  .replace(/\/(CreationDate|ModDate)\s*\(D:[^)]*\)/g, '/$1 ()'), 'latin1');

function assertSaved(got, row, size, what) {
  assert.equal(got.error, undefined, what);
  assert.deepEqual(got.names, [row.file], `${what}: the download's name`);
  const want = renderFile(checks.saveSetting, row.render, row.view ? size : null);
  const data = Buffer.from(got.base64, 'base64');
  assert.ok(undated(data).equals(undated(want)), `${what}: ${data.length} bytes, velmora-render's ${want.length}: not the same file`);
}

test('save() gives velmora-render\'s files, every kind', async (t) => {
  await open();
  assert.equal(await setByScript(JSON.stringify(checks.saveSetting)), null);
  const s = await state();
  for (const row of checks.saves) {
    const what = `${row.kind} ${JSON.stringify(row.options)}`;
    await t.test(what, async () => {
      const got = await page.evaluate((k, o) => velmoraChecks.save(k, o), row.kind, row.options);
      assert.equal(got.error, undefined, what);
      assert.ok(got.isBlob);
      assert.equal(got.type, row.type);
      assert.deepEqual(got.same, [true], 'the download is not the Blob save() gave');
      assertSaved(got, row, [s.width, s.height], what);
    });
  }
  for (const [source, error] of checks.saveRefused) {
    await t.test(`refused: ${source}`, async () => {
      const got = await page.evaluate((src) => velmoraChecks.save(...new Function(`return [${src}]`)()), source);
      assert.ok(got.error, `${source} accepted`);
      assert.equal(got.error.split(':')[0], error, got.error);
    });
  }
});

test('save through the controls', async (t) => {
  await open();
  assert.equal(await setByScript(JSON.stringify(checks.saveSetting)), null);
  const s = await state();
  for (const row of checks.savesThroughControls) {
    const what = JSON.stringify(row.controls);
    await t.test(what, async () => {
      assertSaved(await page.evaluate((c) => velmoraChecks.saveThroughControls(c), row.controls), row, [s.width, s.height], what);
    });
  }
});

// The longest main-thread wait during HiResCopy, a PDF and a GIF (reported;
// Firefox reports no long tasks); the page runs other tasks meanwhile.
test('copies and saves leave the page free', async (t) => {
  await open();
  await setByScript("{rotation: 21, ratio: 4, density: 66, method: 'xor'}");
  assert.equal((await page.evaluate(() => velmoraChecks.save('svg'))).error, undefined);
  for (const [name, act] of [
    // The same watch with nothing to do: what the machine's load makes of it.
    ['nothing, for a second', async () => { await page.evaluate(() => new Promise((r) => setTimeout(r, 1000))); return 'done'; }],
    ['HiResCopy', async () => { await page.click('#sbMetaCopy'); await page.evaluate(() => window.velmora.copied()); return 'done'; }],
    ['PDF', async () => (await page.evaluate(() => velmoraChecks.save('pdf'))).error || 'done'],
    ['GIF', async () => (await page.evaluate(() => velmoraChecks.save('gif', { animate: 'rotation=0:20' }))).error || 'done']]) {
    await t.test(name, async () => {
      await page.evaluate(() => velmoraChecks.startWatch());
      const result = await act();
      const watch = await page.evaluate(() => velmoraChecks.stopWatch());
      console.error(`  firefox: ${name}: ${result}; the main thread's longest wait ${watch.longestGap} ms, `
                    + `${watch.turns} turns of its timer`);
      assert.equal(result, 'done');
      assert.ok(watch.turns > 0, 'the page ran nothing else while the file was made');
    });
  }
});

test('a GIF is cancelled, and the page answers meanwhile', async () => {
  await open();
  await page.evaluate(() => {
    window.gifResult = null;
    velmoraChecks.saveThroughControls({ SaveKind: 'gif', SaveBar: 'rotation', SaveFrom: 0, SaveTo: 360 })
      .then((r) => { window.gifResult = r; });
  });
  await page.waitForFunction(() => document.getElementById('SaveProgress').value > 0 || window.gifResult, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.gifResult), null, 'the GIF ended before it could be cancelled');
  const before = (await state()).rotation;
  await page.focus('#ScrollBar1');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await frame();
  assert.equal((await state()).rotation, before + 2);
  await dragTo('ScrollBar2', 6);
  await frame();
  assert.equal((await state()).ratio, 6, 'a drag during the GIF');
  assert.equal(await page.evaluate(() => window.gifResult), null, 'the GIF ended while the keys were pressed');
  await page.click('#SaveCancel');
  await page.waitForFunction(() => window.gifResult, { timeout: 20000 });
  assert.ok((await page.evaluate(() => window.gifResult)).error);
  assert.equal(await page.$eval('#SaveWorking', (e) => e.hidden), true);
  assert.match(await page.$eval('#Status', (e) => e.textContent), /cancelled/);
  assert.equal(await page.$eval('#Message', (e) => e.hidden), true);
  await assertCanvasMatchesRender('redrawn during the GIF');
  const s = await state();
  const got = await page.evaluate(() => velmoraChecks.save('svg'));
  assert.equal(got.error, undefined);
  assert.ok(Buffer.from(got.base64, 'base64').equals(renderFile(s, ['--svg'])));
});

// The setting in the address and the numbers panel, as test_page.py's
// AddressAndNumbers checks them in Chromium and WebKit.
const settingKeys = ['rotation', 'ratio', 'density', 'pattern', 'method'];
const startSetting = Object.fromEntries(settingKeys.map((k) => [k, checks.start[k]]));
const fragment = (s) => '#' + settingKeys.map((k) => `${k}=${s[k]}`).join('&');
const setting = async () => {
  const s = await state();
  return Object.fromEntries(settingKeys.map((k) => [k, s[k]]));
};
const address = () => page.evaluate(() => location.hash);
const addressBecomes = (want) => page.evaluate((w) => velmoraChecks.addressBecomes(w), want);

function renderText(s, option) {
  const r = spawnSync(render, ['--rotation', String(s.rotation), '--ratio', String(s.ratio), '--density',
                               String(s.density), '--pattern', s.pattern, '--method', s.method,
                               '--size', `${s.width}x${s.height}`, option], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

// What the panel must show of --info (as info_figures in test_page.py).
function infoFigures(info) {
  const beat = /period ([\d.]+) units, ([\d.]+) px, fringes at ([\d.]+) degrees, order \d+, contrast ([\d.]+), magnification ([\d.]+), ([\d.]+) pitches/;
  const rows = ['visible beat: ', 'beat longer than the picture: '].map((prefix) => {
    const line = info.split('\n').find((l) => l.startsWith(prefix));
    return line ? line.match(beat).slice(1) : ['none'];
  });
  const areas = info.match(/open area: fixed ([\d.]+ %), moving ([\d.]+ %)/).slice(1);
  const light = info.match(/light through both: ([\d.]+ %) \(the open areas' product ([\d.]+ %)\)/).slice(1);
  return [rows, [...areas, ...light]];
}

test('the address and the numbers', async (t) => {
  const quick = await serve(site);
  // A tab of their own: the Tab order test leaves the keyboard in the
  // browser's own controls, where no key reaches the first tab's page.
  const first = page;
  page = await browser.newPage();
  await page.setViewport({ width, height });
  let loads = 0;
  const openAddress = async (at) => {
    await page.goto(`${quick.url}index.html?load=${++loads}${at}`);
    await ready();
  };
  const openPanel = async () => {
    if (!await page.evaluate(() => velmoraChecks.panel().open)) await page.click('#NumbersSummary');
  };
  try {
    await t.test('the address follows the controls and opens their setting', async () => {
      await openAddress('');
      assert.equal(await address(), '', 'an address written before any change');
      for (const step of checks.address.steps) {
        await act(step);
        await frame();
        const want = fragment(await setting());
        assert.equal(await addressBecomes(want), want, step.name);
      }
      const shown = await setting();
      await openAddress(fragment(shown));
      assert.deepEqual(await setting(), shown);
      await assertCanvasMatchesRender('opened from its address');
    });
    await t.test('an address shows what it says clearly and the start for the rest', async () => {
      for (const c of checks.address.opened) {
        await openAddress(c.address);
        const want = { ...startSetting, ...c.shows };
        assert.deepEqual(await setting(), want, c.address);
        assert.equal((await state()).failure, null);
        assert.ok(await page.evaluate(() => document.getElementById('Message').hidden), `a message for ${c.address}`);
        assert.equal(await address(), c.address === '#' ? '' : fragment(want), c.address);
        if (c.compare) await assertCanvasMatchesRender(c.address);
      }
    });
    await t.test('a pasted address and the reset', async () => {
      await openAddress(fragment({ rotation: 55, ratio: 9, density: 23, pattern: 'square', method: 'xor' }));
      const pasted = checks.address.pasted;
      const want = { ...startSetting, ...pasted.shows };
      await page.evaluate((a) => { location.hash = a; }, pasted.address);
      await page.waitForFunction((w) => JSON.stringify(Object.fromEntries(Object.keys(w).map((k) => [k, window.velmora.state()[k]]))) === JSON.stringify(w), {}, want);
      assert.equal(await addressBecomes(fragment(want)), fragment(want));
      await assertCanvasMatchesRender('a pasted address');
      await openPanel();
      await page.focus('#Reset');
      await page.keyboard.press('Enter');
      await frame();
      assert.deepEqual(await setting(), startSetting);
      assert.equal(await address(), '');
      await assertCanvasMatchesRender('after the reset');
      await page.focus('#ScrollBar1');
      await page.keyboard.press('ArrowDown');
      const next = fragment({ ...startSetting, rotation: startSetting.rotation + 1 });
      assert.equal(await addressBecomes(next), next);
    });
    await t.test("the numbers are velmora-render's", async () => {
      await openAddress('');
      await openPanel();
      let largest = 0;
      for (const s of checks.numbers) {
        assert.equal(await setByScript(JSON.stringify(s)), null);
        const st = await state();
        const want = JSON.parse(renderText(st, '--json'));
        const found = await page.evaluate((w) => velmoraChecks.numbersDiffer(window.velmora.numbers(), w), want);
        assert.deepEqual(found.differences, [], JSON.stringify(s));
        largest = Math.max(largest, found.largest);
        const panel = await page.evaluate(() => velmoraChecks.panel());
        const [rows, lines] = infoFigures(renderText(st, '--info'));
        assert.deepEqual(panel.firstRows.map((r) => r.map((c) => c.replace(/°$/, ''))), rows, JSON.stringify(s));
        for (const figure of lines) assert.ok(panel.lines.some((l) => l.includes(figure)), `${figure} in ${panel.lines}`);
      }
      console.error(`  firefox: the page's numbers and --json differ by at most ${largest.toPrecision(3)} relatively`);
    });
    await t.test('the ruler over the picture', async () => {
      await openAddress(fragment(checks.ruler));
      await openPanel();
      await page.click('#Annotate');
      await page.waitForFunction(() => velmoraChecks.ruler([]).drawn > 0);
      const s = await state();
      const plain = renderRgba(s, s.width, s.height), annotated = renderRgba(s, s.width, s.height, ['--annotate']);
      const red = [];
      for (let i = 0; i < plain.length; i += 4) {
        if (plain.readUInt32BE(i) !== annotated.readUInt32BE(i)) red.push([(i / 4) % s.width, Math.floor(i / 4 / s.width)]);
      }
      assert.ok(red.length > 0, '--annotate drew nothing at this setting');
      const ruler = await page.evaluate((r) => velmoraChecks.ruler(r), red);
      assert.ok(ruler.shown);
      assert.deepEqual(ruler.size, [s.width, s.height]);
      assert.ok(ruler.share >= 0.95, JSON.stringify(ruler));
      await assertCanvasMatchesRender('under the ruler');
      await page.click('#Annotate');
      assert.equal(await page.evaluate(() => velmoraChecks.ruler([]).shown), false);
    });
  } finally {
    await page.close();
    page = first;
    quick.server.close();
  }
});
