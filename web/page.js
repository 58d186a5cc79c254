// The page's behaviour, appended to the WebAssembly loader (createVelmora)
// as one module. Whatever the user changes, the whole picture is redrawn at
// once, at the canvas's device pixels, by the same core as the desktop.

const kPictureSide = 2000;  // the square of the picture's PNG copy

const $ = (id) => document.getElementById(id);
const canvas = $('Img');
// Every pixel the core makes is opaque: an opaque canvas takes them without
// the work of blending or premultiplying, a third less time to show a redraw.
const ctx = canvas ? canvas.getContext('2d', { alpha: false }) : null;
const bars = [$('ScrollBar1'), $('ScrollBar2'), $('ScrollBar3')];
// The rows of the core's tables in use, as coreTables() gives them.
const state = { kind: null, method: null };
let core = null;
let tables = null;
let lastFailure = null;

// A short message over the picture, with links to files where the page
// offers them; null hides it.
function showMessage(text, files = []) {
  const box = $('Message');
  for (const a of box.querySelectorAll('a[href^="blob:"]')) URL.revokeObjectURL(a.href);
  box.replaceChildren();
  if (text === null) {
    box.hidden = true;
    return;
  }
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = '閉じる';
  close.tabIndex = -1;
  close.addEventListener('click', () => showMessage(null));
  const p = document.createElement('div');
  p.textContent = text;
  box.append(close, p);
  if (files.length > 0) {
    const links = document.createElement('div');
    for (const f of files) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(f.blob);
      a.download = f.name;
      a.textContent = f.name + ' を保存';
      links.append(a);
    }
    box.append(links);
  }
  box.hidden = false;
}

// The core's tables of lattice kinds and drawing methods, the scroll bars'
// ranges and the start settings: the page keeps no codes or names of its
// own, so a kind or method added to the core reaches it with its button.
// The benchmark page reads them too.
export function coreTables(module) {
  const text = (pointer, length) => module.UTF8ToString(pointer, length);
  const kinds = [], methods = [];
  for (let i = 0, n = module._velmora_kind_count(); i < n; ++i) {
    kinds.push({ mode: module._velmora_kind_mode(i),
                 name: text(module._velmora_kind_name(i), module._velmora_kind_name_length(i)),
                 radiusHundredths: (colorType) => module._velmora_kind_radius_hundredths(i, colorType) });
  }
  for (let i = 0, n = module._velmora_method_count(); i < n; ++i) {
    methods.push({ colorType: module._velmora_method_color_type(i),
                   name: text(module._velmora_method_name(i), module._velmora_method_name_length(i)),
                   whitensDoubleHoles: module._velmora_method_whitens_double_holes(i) === 1,
                   penMode: module._velmora_method_pen_mode(i) });
  }
  const bars = [0, 1, 2].map((b) => ({ min: module._velmora_bar_min(b), max: module._velmora_bar_max(b),
                                       start: module._velmora_bar_start(b) }));
  const startMode = module._velmora_start_mode(), startColorType = module._velmora_start_color_type();
  const startKind = kinds.find((k) => k.mode === startMode);
  const startMethod = methods.find((m) => m.colorType === startColorType);
  if (!startKind || !startMethod) throw new Error(`no row for the start mode ${startMode} or ColorType ${startColorType}`);
  return { kinds, methods, bars, startKind, startMethod };
}

// The row of `rows` that `value` names: a row's name, or its code (`key`)
// as a number. Anything else is refused with an error that lists the rows.
export function rowNamed(rows, value, key, what) {
  const choices = rows.map((r) => `'${r.name}'`).join(', ') + ' (or ' + rows.map((r) => r[key]).join(', ') + ')';
  if (typeof value !== 'string' && typeof value !== 'number') {
    throw new TypeError(`${what} must be one of ${choices}, not ${describe(value)}`);
  }
  const row = rows.find((r) => (typeof value === 'string' ? r.name : r[key]) === value);
  if (row === undefined) throw new RangeError(`unknown ${what} ${describe(value)}: one of ${choices}`);
  return row;
}

// A value as an error message quotes it.
function describe(value) {
  if (typeof value === 'string') return JSON.stringify(value);
  if (value === null || ['undefined', 'number', 'boolean', 'bigint'].includes(typeof value)) {
    return typeof value === 'bigint' ? `${value}n` : String(value);
  }
  return Array.isArray(value) ? 'an array' : typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

// Ties each row of `rows` to the one button whose `attribute` holds its
// code (`key`), as the window names its buttons by mode and ColorType. A
// row without its button, or a button without its row, is a page that does
// not fit its module.
function bindButtons(rows, attribute, key, what) {
  const buttons = [...document.querySelectorAll(`[${attribute}]`)];
  for (const b of buttons) {
    if (!rows.some((r) => String(r[key]) === b.getAttribute(attribute))) {
      throw new Error(`the button ${b.id} selects the ${what} ${b.getAttribute(attribute)}, which the core lacks`);
    }
  }
  for (const r of rows) {
    const mine = buttons.filter((b) => b.getAttribute(attribute) === String(r[key]));
    if (mine.length !== 1) throw new Error(`the ${what} ${r.name} has ${mine.length} buttons, not one`);
    r.button = mine[0];
  }
}

function coreText() {
  return core.UTF8ToString(core._velmora_text(), core._velmora_text_length());
}

// The core's last RGBA result as image data: over the module's memory for
// immediate use, or a copy to keep while the memory may grow.
function resultImage(copy) {
  const w = core._velmora_width(), h = core._velmora_height();
  const bytes = new Uint8ClampedArray(core.HEAPU8.buffer, core._velmora_pixels(), w * h * 4);
  return new ImageData(copy ? new Uint8ClampedArray(bytes) : bytes, w, h);
}

// One full redraw; true when the canvas shows the new picture. A failure
// blanks the canvas to the paint box's white and says why, so no stale
// picture stays up.
function draw() {
  const W = canvas.width, H = canvas.height;
  const failed = core._velmora_draw(+bars[0].value, +bars[1].value, +bars[2].value,
                                    state.kind.mode, state.method.colorType, W, H);
  if (failed) {
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, W, H);
    lastFailure = coreText();
    showMessage('描画できません: ' + lastFailure);
    return false;
  }
  if (W > 0 && H > 0) ctx.putImageData(resultImage(false), 0, 0);
  if (lastFailure !== null) {
    lastFailure = null;
    showMessage(null);
  }
  return true;
}

// The canvas always has the device pixels of its box, also when the device
// pixel ratio changes (zoom, another screen).
function observeSize() {
  const observer = new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    let W, H;
    if (entry.devicePixelContentBoxSize) {
      W = entry.devicePixelContentBoxSize[0].inlineSize;
      H = entry.devicePixelContentBoxSize[0].blockSize;
    } else {
      W = Math.round(entry.contentRect.width * devicePixelRatio);
      H = Math.round(entry.contentRect.height * devicePixelRatio);
    }
    if (W === canvas.width && H === canvas.height) return;
    canvas.width = W;
    canvas.height = H;
    draw();
    bars[0].focus();
  });
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    observer.observe(canvas);
  }
}

// The scroll bars step by exactly 1 for arrows and pages, Up and Left
// lowering the position as on the desktop; Home and End go to the ends. Tab
// cycles ratio, radius, rotation.
function wireBars() {
  const tabOrder = [bars[1], bars[2], bars[0]];
  for (const bar of bars) {
    bar.addEventListener('input', draw);
    bar.addEventListener('keydown', (e) => {
      if (e.key === 'Tab') {
        const i = tabOrder.indexOf(bar);
        tabOrder[(i + (e.shiftKey ? 2 : 1)) % 3].focus();
        e.preventDefault();
        return;
      }
      const min = +bar.min, max = +bar.max, now = +bar.value;
      const target = {
        ArrowUp: now - 1, ArrowLeft: now - 1, PageUp: now - 1,
        ArrowDown: now + 1, ArrowRight: now + 1, PageDown: now + 1,
        Home: min, End: max,
      }[e.key];
      if (target === undefined) return;
      e.preventDefault();
      const next = Math.min(max, Math.max(min, target));
      if (next === now) return;
      bar.value = String(next);
      bar.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }
}

// The buttons of a group as radio buttons: the chosen row's down.
function press(rows, chosen) {
  for (const r of rows) r.button.setAttribute('aria-pressed', String(r === chosen));
}

function showKind(kind) {
  state.kind = kind;
  press(tables.kinds, kind);
}

// The vector copy keeps the double holes' colour that a whitening view
// shows white: it is offered only where the view whitens nothing.
function showMethod(method) {
  state.method = method;
  press(tables.methods, method);
  $('sbMetaCopy').disabled = method.whitensDoubleHoles;
}

function setKind(kind) {
  showKind(kind);
  draw();
}

function setMethod(method) {
  showMethod(method);
  draw();
}

function pngOf(image) {
  const c = document.createElement('canvas');
  c.width = image.width;
  c.height = image.height;
  c.getContext('2d').putImageData(image, 0, 0);
  return new Promise((resolve, reject) =>
    c.toBlob((b) => (b ? resolve(b) : reject(new Error('PNG'))), 'image/png'));
}

function canvasPng() {
  return new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('PNG'))), 'image/png'));
}

function randomClipId() {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return 'velmora-' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Writes to the clipboard with the async Clipboard API; where the browser
// refuses, says so and offers the same files for download.
async function copy(items) {
  const reason = !window.isSecureContext ? '安全な接続ではありません'
    : !navigator.clipboard || !window.ClipboardItem ? 'このブラウザーは対応していません'
    : items.some((i) => window.ClipboardItem.supports && !window.ClipboardItem.supports(i.type))
      ? 'このブラウザーはこの形式に対応していません' : null;
  if (reason === null) {
    try {
      const record = {};
      for (const i of items) record[i.type] = i.blob;
      await navigator.clipboard.write([new ClipboardItem(record)]);
      return true;
    } catch (e) {
      return offer(`クリップボードに書き込めません（${e.name === 'NotAllowedError' ? '許可がありません' : e.message}）`, items);
    }
  }
  return offer(`クリップボードに書き込めません（${reason}）`, items);
}

async function offer(text, items) {
  const files = [];
  for (const i of items) files.push({ name: i.name, blob: await i.blob });
  showMessage(text + '。ファイルとして保存できます。', files);
  return false;
}

function sbMetaCopyClick() {
  const id = randomClipId();
  const idBytes = core.lengthBytesUTF8(id) + 1;
  const idPointer = core._malloc(idBytes);
  core.stringToUTF8(id, idPointer, idBytes);
  const failed = core._velmora_picture_svg(idPointer);
  core._free(idPointer);
  if (failed) {
    showMessage('コピーできません: ' + coreText());
    return Promise.resolve(false);
  }
  const svg = new Blob([coreText()], { type: 'image/svg+xml' });
  if (core._velmora_picture_pixels(kPictureSide) !== 0) {
    showMessage('コピーできません: ' + coreText());
    return Promise.resolve(false);
  }
  const png = pngOf(resultImage(true));
  return copy([{ type: 'image/svg+xml', blob: svg, name: 'velmora.svg' },
               { type: 'image/png', blob: png, name: 'velmora.png' }]);
}

function sbBitCopyClick() {
  return copy([{ type: 'image/png', blob: canvasPng(), name: 'velmora-view.png' }]);
}

const kSettings = ['rotation', 'ratio', 'density', 'pattern', 'method'];

// A bar's position as set() takes it: a finite number, rounded and held to
// the bar's range as the control would.
function barPosition(value, bar, name) {
  if (typeof value !== 'number') throw new TypeError(`${name} must be a number, not ${describe(value)}`);
  if (!Number.isFinite(value)) throw new RangeError(`${name} must be a finite number, not ${value}`);
  return Math.min(+bar.max, Math.max(+bar.min, Math.round(value)));
}

// For embedding and scripts: set() moves the controls as a user would, each
// change redrawing once; redraw() runs one full redraw and resolves when
// the canvas shows it. set() checks all it is given before it changes
// anything: a call with one bad value changes nothing.
function api() {
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  return {
    async set(settings = {}) {
      if (typeof settings !== 'object' || settings === null || Array.isArray(settings)) {
        throw new TypeError(`set() takes an object of settings, not ${describe(settings)}`);
      }
      for (const key of Object.keys(settings)) {
        if (!kSettings.includes(key)) {
          throw new TypeError(`unknown setting ${JSON.stringify(key)}: set() takes ${kSettings.join(', ')}`);
        }
      }
      const { rotation, ratio, density, pattern, method } = settings;
      const positions = [rotation, ratio, density].map((v, i) =>
        v === undefined ? undefined : barPosition(v, bars[i], kSettings[i]));
      const kind = pattern === undefined ? undefined : rowNamed(tables.kinds, pattern, 'mode', 'pattern');
      const drawing = method === undefined ? undefined : rowNamed(tables.methods, method, 'colorType', 'method');
      positions.forEach((next, i) => {
        if (next === undefined) return;
        const bar = bars[i];
        if (next === +bar.value) return;
        bar.value = String(next);
        bar.dispatchEvent(new Event('input', { bubbles: true }));
      });
      if (kind !== undefined) setKind(kind);
      if (drawing !== undefined) setMethod(drawing);
      await nextFrame();
    },
    async redraw() {
      const ok = draw();
      await nextFrame();
      return ok;
    },
    state() {
      return {
        rotation: +bars[0].value, ratio: +bars[1].value, density: +bars[2].value,
        pattern: state.kind.name,
        method: state.method.name,
        width: canvas.width, height: canvas.height,
        level: core.UTF8ToString(core._velmora_level()),
        failure: lastFailure,
      };
    },
    copyPicture: sbMetaCopyClick,
    copyBitmap: sbBitCopyClick,
  };
}

async function start() {
  try {
    core = await createVelmora();
  } catch (e) {
    showMessage('描画エンジン（WebAssembly）を読み込めません: ' + (e && e.message ? e.message : e));
    window.velmora = { ready: Promise.resolve(false), failure: String(e) };
    return;
  }
  try {
    tables = coreTables(core);
    bindButtons(tables.kinds, 'data-mode', 'mode', 'lattice kind');
    bindButtons(tables.methods, 'data-color-type', 'colorType', 'drawing method');
  } catch (e) {
    showMessage('ページが描画エンジンと合いません: ' + e.message);
    window.velmora = { ready: Promise.resolve(false), failure: String(e) };
    return;
  }
  tables.bars.forEach((range, i) => {
    bars[i].min = String(range.min);
    bars[i].max = String(range.max);
    bars[i].value = String(range.start);
  });
  showKind(tables.startKind);
  showMethod(tables.startMethod);
  wireBars();
  for (const b of document.querySelectorAll('.speed, .copy')) {
    b.addEventListener('mousedown', (e) => e.preventDefault());  // never takes the focus
  }
  for (const k of tables.kinds) k.button.addEventListener('click', () => setKind(k));
  for (const m of tables.methods) m.button.addEventListener('click', () => setMethod(m));
  $('sbMetaCopy').addEventListener('click', sbMetaCopyClick);
  $('sbBitCopy').addEventListener('click', sbBitCopyClick);
  const velmora = api();
  observeSize();
  bars[0].focus();
  velmora.ready = new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));
  window.velmora = velmora;
}

// The benchmark page loads the same module for its core alone.
if (canvas) start();
