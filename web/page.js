// The page's behaviour, appended to the WebAssembly loader (createVelmora)
// as one module. Whatever the user changes, the whole picture is redrawn at
// once, at the canvas's device pixels, by the same core as the desktop.

const kMerge = 2, kXor = 3;
const kSquare = 4, kHexagonal = 6;
const kPictureSide = 2000;  // the square of the picture's PNG copy

const $ = (id) => document.getElementById(id);
const canvas = $('Img');
// Every pixel the core makes is opaque: an opaque canvas takes them without
// the work of blending or premultiplying, a third less time to show a redraw.
const ctx = canvas ? canvas.getContext('2d', { alpha: false }) : null;
const bars = [$('ScrollBar1'), $('ScrollBar2'), $('ScrollBar3')];
const state = { mode: kHexagonal, colorType: kMerge };
let core = null;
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
                                    state.mode, state.colorType, W, H);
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

function press(down, up) {
  down.setAttribute('aria-pressed', 'true');
  up.setAttribute('aria-pressed', 'false');
}

function setMode(sender) {
  state.mode = sender === $('sbMode6') ? kHexagonal : kSquare;
  press(sender, sender === $('sbMode6') ? $('sbmode4') : $('sbMode6'));
  draw();
}

function setMethod(sender) {
  const merge = sender === $('sbColor2');
  state.colorType = merge ? kMerge : kXor;
  press(sender, merge ? $('sbXor') : $('sbColor2'));
  $('sbMetaCopy').disabled = state.colorType === kMerge;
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

// For embedding and scripts: set() moves the controls as a user would, each
// change redrawing once; redraw() runs one full redraw and resolves when
// the canvas shows it.
function api() {
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  return {
    async set({ rotation, ratio, density, pattern, method } = {}) {
      [rotation, ratio, density].forEach((v, i) => {
        if (v === undefined) return;
        const bar = bars[i];
        const next = Math.min(+bar.max, Math.max(+bar.min, Math.round(+v)));
        if (next === +bar.value) return;
        bar.value = String(next);
        bar.dispatchEvent(new Event('input', { bubbles: true }));
      });
      if (pattern !== undefined) {
        setMode(pattern === 'square' || pattern === kSquare ? $('sbmode4') : $('sbMode6'));
      }
      if (method !== undefined) {
        setMethod(method === 'xor' || method === kXor ? $('sbXor') : $('sbColor2'));
      }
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
        pattern: state.mode === kSquare ? 'square' : 'hex',
        method: state.colorType === kXor ? 'xor' : 'merge',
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
  wireBars();
  for (const b of document.querySelectorAll('.speed, .copy')) {
    b.addEventListener('mousedown', (e) => e.preventDefault());  // never takes the focus
  }
  $('sbmode4').addEventListener('click', (e) => setMode(e.currentTarget));
  $('sbMode6').addEventListener('click', (e) => setMode(e.currentTarget));
  $('sbColor2').addEventListener('click', (e) => setMethod(e.currentTarget));
  $('sbXor').addEventListener('click', (e) => setMethod(e.currentTarget));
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
