// The page's behaviour, appended to the WebAssembly loader (createVelmora)
// as one module. Whatever the user changes, the whole picture is redrawn at
// once, at the canvas's device pixels, by the same core as the desktop.

import { addressOf, settingFromAddress } from './address.js';
import { createNumbers } from './numbers.js';

const kPictureSide = 2000;  // the square of the picture's PNG copy

const $ = (id) => document.getElementById(id);
const canvas = $('Img');
// Made when the core is ready: an opaque canvas is black until drawn on,
// and the paint box must stay white until the first picture.
let ctx = null;
// The rows of the core's tables in use, as coreTables() gives them.
const state = { kind: null, method: null };
let core = null;
let tables = null;
let lastFailure = null;
// The files' side (save.js and its worker), once loaded; else why not.
let saving = null;
let savingFailure = new Error('not loaded');

// The page speaks the first of Japanese and English the browser asks for,
// and Japanese where it asks for neither: the window's own language.
const english = (() => {
  for (const tag of navigator.languages || [navigator.language || '']) {
    if (/^ja\b/i.test(tag)) return false;
    if (/^en\b/i.test(tag)) return true;
  }
  return false;
})();
document.documentElement.classList.add(english ? 'en' : 'ja');

// A text in the browser's language.
const say = (ja, en) => (english ? en : ja);
// A text in both, the browser's language first: for what the user must
// read whatever they speak.
const sayBoth = (ja, en) => (english ? `${en}\n${ja}` : `${ja}\n${en}`);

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
  close.textContent = say('閉じる', 'Close');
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
      a.textContent = say(f.name + ' を保存', 'Save ' + f.name);
      links.append(a);
    }
    box.append(links);
  }
  box.hidden = false;
}

// A line that comes and goes at the bottom of the window, read out by
// screen readers: a copy done, or why a control does nothing.
let statusTimer = 0;
function showStatus(text) {
  const box = $('Status');
  clearTimeout(statusTimer);
  box.textContent = text;
  statusTimer = setTimeout(() => { box.textContent = ''; }, 3000);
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
function drawPicture() {
  const W = canvas.width, H = canvas.height;
  const failed = core._velmora_draw(bars[0].value, bars[1].value, bars[2].value,
                                    state.kind.mode, state.method.colorType, W, H);
  if (failed) {
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, W, H);
    lastFailure = coreText();
    showMessage(say('描画できません: ', 'Cannot draw: ') + lastFailure);
    return false;
  }
  if (W > 0 && H > 0) ctx.putImageData(resultImage(false), 0, 0);
  if (lastFailure !== null) {
    lastFailure = null;
    showMessage(null);
  }
  return true;
}

// A redraw, and after it the address and the numbers of what it shows.
let lastDrawn = null;  // the last successful redraw's arguments to the core
function draw() {
  const args = [bars[0].value, bars[1].value, bars[2].value, state.kind.mode, state.method.colorType,
                canvas.width, canvas.height];
  const started = performance.now();
  const ok = drawPicture();
  lastDrawn = ok ? args : null;
  settingShown(performance.now() - started);
  return ok;
}

// The canvas always has the device pixels of its box, also when the device
// pixel ratio changes (zoom, another screen). The focus stays where the
// user put it: after a phone turns, the arrow keys still move their bar.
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
  });
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    observer.observe(canvas);
  }
}

// What a position means, as the bar's value shows it (short) and as
// aria-valuetext and the tooltip say it (long).
const meanings = [
  (p) => {  // rotation: half a degree a step
    const deg = (p / 2).toFixed(1) + '°';
    return { short: deg, long: say(`${deg}（動くシートの回転）`, `${deg} (turn of the moving sheet)`) };
  },
  (p) => {  // ratio: the moving sheet shrinks by a hundredth a step
    const scale = '×' + (1 - p / 100).toFixed(2);
    return { short: scale, long: say(`${scale}（動くシートの縮尺）`, `${scale} (scale of the moving sheet)`) };
  },
  (p) => {  // density: holes across the 4000 logical units of the square
    const pitch = Math.round(4000 / p);
    return { short: say(`${p}穴`, `${p} holes`),
             long: say(`一辺に ${p} 穴、ピッチ ${pitch}/4000（上げるほど穴は小さく密に）`,
                       `${p} holes across the square, pitch ${pitch} of 4000 (higher: smaller, denser holes)`) };
  },
];

// A vertical scroll bar as the window has it, in every engine: Min at the
// top, the thumb dragged or the track pressed with any pointer, and the
// window's keys. `value` is the position; a change by the user fires
// 'input' on the element, as a range input did.
class Bar {
  constructor(element, index) {
    this.element = element;
    this.index = index;
    this.thumb = element.querySelector('.thumb');
    this.min = +element.getAttribute('aria-valuemin');
    this.max = +element.getAttribute('aria-valuemax');
    this.position = +element.getAttribute('aria-valuenow');
  }

  get value() { return this.position; }

  set value(position) {
    this.position = position;
    const e = this.element;
    const meaning = meanings[this.index](position);
    e.setAttribute('aria-valuemin', String(this.min));
    e.setAttribute('aria-valuemax', String(this.max));
    e.setAttribute('aria-valuenow', String(position));
    e.setAttribute('aria-valuetext', meaning.long);
    e.title = meaning.long;
    e.style.setProperty('--at', String((position - this.min) / (this.max - this.min)));
    const shown = $('Value' + (this.index + 1));
    shown.textContent = meaning.short;
    shown.title = meaning.long;
  }

  // Moves to a position as the user would: held to the range, one redraw
  // when it changed.
  moveTo(position) {
    const next = Math.min(this.max, Math.max(this.min, position));
    if (next === this.position) return;
    this.value = next;
    this.element.dispatchEvent(new Event('input', { bubbles: true }));
  }

  // The position under a pointer at clientY, the thumb's centre `grab`
  // pixels from the pointer.
  positionAt(clientY, grab) {
    const e = this.element;
    const top = e.getBoundingClientRect().top + e.clientTop;  // inside the border, where the thumb runs
    const thumb = this.thumb.getBoundingClientRect().height;
    const travel = e.clientHeight - thumb;
    if (travel <= 0) return this.position;
    const f = (clientY - grab - top - thumb / 2) / travel;
    return this.min + Math.round(Math.min(1, Math.max(0, f)) * (this.max - this.min));
  }

  wire() {
    const e = this.element;
    e.tabIndex = 0;
    e.removeAttribute('aria-disabled');
    // The arrows and the page keys step by exactly 1, Up and Left lowering
    // the position as on the desktop; Home and End go to the ends.
    e.addEventListener('keydown', (event) => {
      const now = this.position;
      const target = {
        ArrowUp: now - 1, ArrowLeft: now - 1, PageUp: now - 1,
        ArrowDown: now + 1, ArrowRight: now + 1, PageDown: now + 1,
        Home: this.min, End: this.max,
      }[event.key];
      if (target === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      this.moveTo(target);
    });
    // Pressed on the thumb, the thumb follows the pointer from where it was
    // taken; pressed on the track, it jumps there and then follows.
    let grab = null;
    e.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      e.focus({ preventScroll: true });
      const thumb = this.thumb.getBoundingClientRect();
      grab = event.clientY >= thumb.top && event.clientY < thumb.bottom
        ? event.clientY - (thumb.top + thumb.height / 2) : 0;
      try { e.setPointerCapture(event.pointerId); } catch { /* a pointer gone already */ }
      this.moveTo(this.positionAt(event.clientY, grab));
    });
    e.addEventListener('pointermove', (event) => {
      if (grab !== null) this.moveTo(this.positionAt(event.clientY, grab));
    });
    const release = () => { grab = null; };
    e.addEventListener('pointerup', release);
    e.addEventListener('pointercancel', release);
    e.addEventListener('lostpointercapture', release);
    e.addEventListener('input', draw);
  }
}

const bars = canvas ? [0, 1, 2].map((i) => new Bar($('ScrollBar' + (i + 1)), i)) : [];

// The buttons of a group as radio buttons: the chosen row's down.
function press(rows, chosen) {
  for (const r of rows) r.button.setAttribute('aria-pressed', String(r === chosen));
}

function showKind(kind) {
  state.kind = kind;
  press(tables.kinds, kind);
}

// The vector copy keeps the double holes' colour that a whitening view
// shows white: it is offered only where the view whitens nothing. Greyed,
// it still takes the focus and a click, to say why it does nothing.
const kMetaCopyTitle = () => say('メタファイルでコピー', 'Copy as a vector picture');
const kMetaCopyWhy = () => say('HiResCopy は描画方法が排他的論理和の時だけ使えます',
                               'HiResCopy works with the exclusive-or drawing method only');
function showMethod(method) {
  state.method = method;
  press(tables.methods, method);
  const b = $('sbMetaCopy');
  b.setAttribute('aria-disabled', String(method.whitensDoubleHoles));
  b.title = method.whitensDoubleHoles ? `${kMetaCopyTitle()}（${kMetaCopyWhy()}）` : kMetaCopyTitle();
}

function setKind(kind) {
  showKind(kind);
  draw();
}

function setMethod(method) {
  showMethod(method);
  draw();
}

// The CRC of PNG chunks (ISO 3309), for the density chunk below.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A PNG with its pixel density: a pHYs chunk right after the header, so
// that a copy of the view pastes at the size it has on the screen, as the
// desktop's does (96 dots per inch per CSS pixel).
export async function withDensity(png, devicePixelRatio) {
  const bytes = new Uint8Array(await png.arrayBuffer());
  const dotsPerMetre = Math.round(96 * devicePixelRatio / 0.0254);
  const chunk = new Uint8Array(21);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, 9);
  chunk.set([0x70, 0x48, 0x59, 0x73], 4);  // pHYs
  view.setUint32(8, dotsPerMetre);
  view.setUint32(12, dotsPerMetre);
  chunk[16] = 1;  // the unit is the metre
  view.setUint32(17, crc32(chunk.subarray(4, 17)));
  const headerEnd = 8 + 25;  // the signature and IHDR, always first
  return new Blob([bytes.subarray(0, headerEnd), chunk, bytes.subarray(headerEnd)], { type: 'image/png' });
}

function canvasPng() {
  return new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('PNG'))), 'image/png'))
    .then((png) => withDensity(png, canvas.width / canvas.getBoundingClientRect().width));
}

function randomClipId() {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return 'velmora-' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Writes to the clipboard with the async Clipboard API; where the browser
// refuses, says so and offers the same files for download. A browser that
// takes some of the forms (Firefox and WebKit take no SVG) gets those, and the others
// are offered as files.
async function copy(items, dropped) {
  const takes = (i) => !window.ClipboardItem || !window.ClipboardItem.supports || window.ClipboardItem.supports(i.type);
  const taken = items.filter(takes), left = items.filter((i) => !takes(i));
  const reason = !window.isSecureContext ? say('安全な接続ではありません', 'the page is not on a secure connection')
    : !navigator.clipboard || !navigator.clipboard.write || !window.ClipboardItem
      ? say('このブラウザーは対応していません', 'this browser cannot write images to it')
    : taken.length === 0 ? say('このブラウザーはこの形式に対応していません', 'this browser does not take this format') : null;
  if (reason !== null) {
    if (await cannotMake(items, dropped)) return false;
    return offer(say(`クリップボードに書き込めません（${reason}）`, `Cannot write to the clipboard (${reason})`), items);
  }
  // Written at once, within the click, the files still promises: an engine
  // that lets a page write the clipboard only during a click (WebKit,
  // Firefox) takes them when they come.
  try {
    const record = {};
    for (const i of taken) record[i.type] = i.blob;
    await navigator.clipboard.write([new ClipboardItem(record)]);
  } catch (e) {
    if (await cannotMake(items, dropped)) return false;
    const why = e && e.name === 'NotAllowedError' ? say('許可がありません', 'not allowed') : String(e && e.message);
    return offer(say(`クリップボードに書き込めません（${why}）`, `Cannot write to the clipboard (${why})`), items);
  }
  if (left.length > 0) {
    if (await cannotMake(left, dropped)) return false;
    const names = taken.map((i) => i.name).join(', ');
    await offer(say(`${names} をコピーしました。このブラウザーはほかの形式をクリップボードに置けません`,
                    `Copied ${names}; this browser puts no other form on the clipboard`), left);
  }
  showStatus(say('コピーしました', 'Copied'));
  return true;
}

// A copy's files are promises made at the click: where one of them could
// not be made, that is what the user hears, not the clipboard's refusal;
// a copy dropped for a later click says nothing. True for either.
async function cannotMake(items, dropped) {
  const made = await Promise.allSettled(items.map((i) => i.blob));
  const failed = made.find((m) => m.status === 'rejected');
  if (!failed && !dropped()) return false;
  if (dropped()) return true;
  const e = failed.reason;
  showMessage(say('コピーできません: ', 'Cannot copy: ') + say((e && e.messageJa) || String(e && e.message), String(e && e.message)));
  showStatus(say('コピーできませんでした', 'Not copied'));
  return true;
}

async function offer(text, items) {
  const files = [];
  for (const i of items) files.push({ name: i.name, blob: await i.blob });
  showMessage(text + say('。ファイルとして保存できます。', '. You can save it as a file instead.'), files);
  showStatus(say('コピーできませんでした', 'Not copied'));
  return false;
}

// Copies run one after another, in the order clicked: a copy still waiting
// when a later one is clicked is dropped, so the last click wins. Each
// copy's content is made when clicked, from what the page showed then, and
// the clipboard is written at the click; each file reaches it only when the
// copies before are done, and not at all once a later click came.
let copyQueue = Promise.resolve();
let lastCopy = 0;
function queueCopy(items) {
  const ticket = ++lastCopy;
  const dropped = () => ticket !== lastCopy;
  const turn = copyQueue;
  const inTurn = items.map((i) => {
    const blob = Promise.all([turn, i.blob]).then(([, made]) => {
      if (dropped()) throw new DOMException('a later copy was clicked', 'AbortError');
      return made;
    });
    blob.catch(() => {});  // looked at by copy() whichever way it goes
    return { ...i, blob };
  });
  const job = copy(inTurn, dropped);
  copyQueue = job.catch(() => false);
  return job;
}

function sbMetaCopyClick() {
  if (state.method.whitensDoubleHoles) {
    showStatus(kMetaCopyWhy());
    return Promise.resolve(false);
  }
  // Both files are made in the worker, from the setting at the click; the
  // clipboard takes them as promises, so the click still counts when they
  // come.
  const make = (kind, options, clipId) => (saving ? saving.make(kind, options, clipId) : Promise.reject(savingFailure));
  const svg = make('svg', {}, randomClipId());
  const png = make('png', { size: `${kPictureSide}x${kPictureSide}` });
  // Settled either way before the copy looks at them: no unhandled rejection.
  svg.catch(() => {});
  png.catch(() => {});
  return queueCopy([{ type: 'image/svg+xml', blob: svg, name: 'velmora.svg' },
                    { type: 'image/png', blob: png, name: 'velmora.png' }]);
}

function sbBitCopyClick() {
  return queueCopy([{ type: 'image/png', blob: canvasPng(), name: 'velmora-view.png' }]);
}

const kSettings = ['rotation', 'ratio', 'density', 'pattern', 'method'];

// The setting the controls show, by the names of state() and the address.
function shownSetting() {
  return { rotation: bars[0].value, ratio: bars[1].value, density: bars[2].value,
           pattern: state.kind.name, method: state.method.name };
}

function startSetting() {
  return { rotation: tables.bars[0].start, ratio: tables.bars[1].start, density: tables.bars[2].start,
           pattern: tables.startKind.name, method: tables.startMethod.name };
}

// Shows a whole setting with one redraw (at start the first redraw comes
// with the canvas's size), the start state where `setting` says nothing.
function showSetting(setting, redraw = true) {
  const whole = { ...startSetting(), ...setting };
  kSettings.slice(0, 3).forEach((key, i) => { bars[i].value = whole[key]; });
  showKind(tables.kinds.find((k) => k.name === whole.pattern));
  showMethod(tables.methods.find((m) => m.name === whole.method));
  if (redraw) draw();
}

// The address follows every change with history.replaceState, at most
// every 400 ms (WebKit throws at the 101st replacement within 10 s, which
// a drag redrawing every frame reaches in two) and the last change
// always; it is left alone when nothing changed, as after a resize. A
// page opened without a setting in its address keeps none until the user
// changes something.
let addressed = null;  // the setting the address stands for, as a fragment
let addressTimer = 0, addressWritten = -Infinity;
function writeAddress(fragment) {
  addressed = fragment;
  addressWritten = performance.now();
  const bare = location.href.replace(/#.*$/, '');
  try {
    history.replaceState(history.state, '', bare + fragment);
  } catch {
    // Refused for the rate after all: the next change writes it.
  }
}
function settingShown(ms) {
  if (numbers) numbers.pictureDrawn(ms);
  if (addressed === null) return;
  clearTimeout(addressTimer);
  const wait = addressWritten + 400 - performance.now();
  const write = () => {
    const fragment = addressOf(shownSetting());
    if (fragment !== addressed) writeAddress(fragment);
  };
  if (wait <= 0) write();
  else addressTimer = setTimeout(write, wait);
}

// Shows what the address says: on opening, and when a link is pasted
// over it. A setting it gives in part or not at all, or not clearly, is
// the start state for the rest, without a word; the address is then
// written out whole, so that it names what is shown.
function showAddress(redraw = true) {
  clearTimeout(addressTimer);
  addressed = null;
  showSetting(settingFromAddress(location.hash, tables), redraw);
  const fragment = addressOf(shownSetting());
  if (location.hash.length > 1 && location.hash !== fragment) writeAddress(fragment);
  addressed = fragment;
}

// Back to the start state and the address the page had without a setting.
function resetSetting() {
  clearTimeout(addressTimer);
  addressed = null;
  showSetting({});
  addressed = addressOf(shownSetting());
  addressWritten = performance.now();
  try {
    history.replaceState(history.state, '', location.href.replace(/#.*$/, ''));
  } catch {
    // As in writeAddress.
  }
}

let numbers = null;
function startNumbers() {
  numbers = createNumbers({
    toggle: $('NumbersSummary'), panel: $('NumbersBody'), body: $('NumbersText'), overlay: $('Overlay'),
    annotate: $('Annotate'), reset: $('Reset'), say,
    drawn: () => lastDrawn,
    compute: (args) => (core._velmora_numbers(...args) === 0 ? coreText() : null),
  });
  $('AnnotateText').textContent = say('うなりの定規', 'Beat ruler');
  $('Reset').addEventListener('click', resetSetting);
  $('Reset').disabled = false;
  $('Numbers').hidden = false;
  // Open where the margin beside the view square takes the panel, folded
  // on phones and where it would cover the picture.
  const box = canvas.getBoundingClientRect();
  const fingers = matchMedia('(pointer: coarse), (max-width: 899px), (max-height: 559px)').matches;
  numbers.setOpen(!fingers && (box.width - box.height) / 2 >= 340);
}

// A bar's position as set() takes it: a finite number, rounded and held to
// the bar's range as the control would.
function barPosition(value, bar, name) {
  if (typeof value !== 'number') throw new TypeError(`${name} must be a number, not ${describe(value)}`);
  if (!Number.isFinite(value)) throw new RangeError(`${name} must be a finite number, not ${value}`);
  return Math.min(bar.max, Math.max(bar.min, Math.round(value)));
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
        if (next !== undefined) bars[i].moveTo(next);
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
        rotation: bars[0].value, ratio: bars[1].value, density: bars[2].value,
        pattern: state.kind.name,
        method: state.method.name,
        width: canvas.width, height: canvas.height,
        level: core.UTF8ToString(core._velmora_level()),
        failure: lastFailure,
      };
    },
    // The numbers of the picture shown, the object velmora-render --json
    // prints; null while the core cannot draw it.
    numbers: () => numbers.current(),
    copyPicture: sbMetaCopyClick,
    copyBitmap: sbBitCopyClick,
    // Resolves when the copies asked for so far are done.
    copied: () => copyQueue.then(() => undefined),
  };
}

// The page cannot draw: it says what is missing and what to use instead,
// in both languages, over the paint box's white; the controls stay off.
function cannotStart(text, failure) {
  $('Loading').remove();
  showMessage(text);
  window.velmora = { ready: Promise.resolve(false), failure: String(failure) };
}

async function start() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    cannotStart(sayBoth(
      'このブラウザーでは WebAssembly が使えないため、模様を描けません。WebAssembly を有効にするか、対応したブラウザー（最近の Firefox、Chrome、Edge、Safari）か、デスクトップ版の VelmoraSimulator をお使いください。',
      'This browser has no WebAssembly, so the page cannot draw the pattern. Turn WebAssembly on, or use a browser that has it (a recent Firefox, Chrome, Edge or Safari) or the desktop VelmoraSimulator.'),
    'no WebAssembly');
    return;
  }
  // The files' side loads while the module does; the page draws without it.
  const savingModule = import('./save.js').catch((e) => {
    savingFailure = Object.assign(new Error(`save.js: ${e && e.message}`), { messageJa: `save.js を読み込めません: ${e && e.message}` });
    return null;
  });
  try {
    core = await createVelmora();
  } catch (e) {
    const why = e && e.message ? e.message : String(e);
    cannotStart(sayBoth(`描画エンジン（WebAssembly）を読み込めません: ${why}\nページを再読み込みするか、デスクトップ版の VelmoraSimulator をお使いください。`,
                        `Cannot load the drawing engine (WebAssembly): ${why}\nReload the page, or use the desktop VelmoraSimulator.`), e);
    return;
  }
  try {
    tables = coreTables(core);
    bindButtons(tables.kinds, 'data-mode', 'mode', 'lattice kind');
    bindButtons(tables.methods, 'data-color-type', 'colorType', 'drawing method');
  } catch (e) {
    cannotStart(say('ページが描画エンジンと合いません: ', 'The page does not fit its drawing engine: ') + e.message, e);
    return;
  }
  tables.bars.forEach((range, i) => {
    bars[i].min = range.min;
    bars[i].max = range.max;
    bars[i].value = range.start;
  });
  showKind(tables.startKind);
  showMethod(tables.startMethod);
  for (const bar of bars) bar.wire();
  // Every pixel the core makes is opaque: an opaque canvas takes them
  // without the work of blending or premultiplying, a third less time to
  // show a redraw.
  ctx = canvas.getContext('2d', { alpha: false });
  for (const b of document.querySelectorAll('.speed, .copy')) {
    b.disabled = false;
    // A click leaves the focus on the bar that had it, as the window's
    // buttons take none; the keyboard still reaches them with Tab.
    b.addEventListener('mousedown', (e) => e.preventDefault());
  }
  for (const k of tables.kinds) k.button.addEventListener('click', () => setKind(k));
  for (const m of tables.methods) m.button.addEventListener('click', () => setMethod(m));
  $('sbBitCopy').title = say('ビットマップコピー', 'Copy the view as a bitmap');
  $('sbMetaCopy').addEventListener('click', sbMetaCopyClick);
  $('sbBitCopy').addEventListener('click', sbBitCopyClick);
  const velmora = api();
  const files = await savingModule;
  if (files) {
    saving = files.makeSaving({
      say, showMessage, showStatus,
      setting: () => ({ rotation: bars[0].value, ratio: bars[1].value, density: bars[2].value,
                        pattern: state.kind.name, method: state.method.name }),
      viewSize: () => [canvas.width, canvas.height],
      barRange: (name) => bars[['rotation', 'ratio', 'density'].indexOf(name)],
    });
    saving.wire();
    velmora.save = saving.save;
    velmora.cancelSave = saving.cancel;
  } else {
    velmora.save = () => Promise.reject(savingFailure);
  }
  startNumbers();
  showAddress(false);
  addEventListener('hashchange', () => showAddress());
  observeSize();
  bars[0].element.focus({ preventScroll: true });
  velmora.ready = new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
    $('Loading').remove();
    // For the tests' measure of the time to the first picture.
    performance.mark('velmora-first-picture');
    resolve(true);
    // The worker and its module load while the user looks at the first
    // picture, so that the first file or copy need not wait for them.
    if (saving) (window.requestIdleCallback || ((f) => setTimeout(f, 1000)))(() => { try { saving.warm(); } catch { /* said at the first file */ } });
  })));
  window.velmora = velmora;
}

// The benchmark page loads the same module for its core alone.
if (canvas) start();
