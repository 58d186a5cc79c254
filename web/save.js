// The page's files: every one is made by the file writers in a Web Worker
// (worker.js), from a request as velmora-render's options spell it, so
// that the bytes are the renderer's and the page keeps drawing while they
// are made. The page's "Save" controls, window.velmora.save() and the
// vector copy all come through here.

// What each kind is, as a download: its MIME type and the name's ending.
export const kKinds = {
  png: { type: 'image/png', ext: 'png', ja: 'PNG（表示の画像）', en: 'PNG (the view)' },
  svg: { type: 'image/svg+xml', ext: 'svg', ja: 'SVG（ベクター画像）', en: 'SVG (the vector picture)' },
  pdf: { type: 'application/pdf', ext: 'pdf', ja: 'PDF（印刷用シート）', en: 'PDF (the printed sheets)' },
  dxf: { type: 'image/vnd.dxf', ext: 'dxf', ja: 'DXF（穴の円）', en: 'DXF (the holes as circles)' },
  csv: { type: 'text/csv', ext: 'csv', ja: 'CSV（穴の一覧）', en: 'CSV (the list of holes)' },
  gif: { type: 'image/gif', ext: 'gif', ja: 'GIF（アニメーション）', en: 'GIF (an animated sweep)' },
};

// The keys a request may carry besides the kind, as velmora-render's long
// options; save() takes them as overrides of the current setting.
const kKeys = ['rotation', 'ratio', 'density', 'pattern', 'method', 'size', 'annotate', 'sheet', 'page', 'pitch-mm',
               'bare', 'animate', 'bounce', 'fps'];
// Switches: given as true they are sent, as false they are left out.
const kFlags = ['annotate', 'bare', 'bounce'];
// The kinds drawn at the view's pixel size; the others are the picture in
// its own units or the sheets at their printed size, whatever the view.
const kViewKinds = ['png', 'gif'];

function describe(value) {
  if (typeof value === 'string') return JSON.stringify(value);
  if (Array.isArray(value)) return 'an array';
  return value === null || typeof value !== 'object' ? String(value) : 'an object';
}

// The worker and the requests waiting for it. It is made at the first
// request (or when the page has a moment after its first picture), and a
// cancel ends it with all it was doing; the next request makes a new one.
class Files {
  constructor() {
    this.worker = null;
    this.pending = new Map();  // id -> {resolve, reject, onProgress}
    this.next = 0;
  }

  start() {
    if (this.worker) return this.worker;
    const worker = new Worker(new URL('worker.js', import.meta.url), { type: 'module' });
    worker.onmessage = (event) => {
      const { id, blob, error, errorJa, progress } = event.data;
      const job = this.pending.get(id);
      if (!job) return;
      if (progress) {
        if (job.onProgress) job.onProgress(progress[0], progress[1]);
        return;
      }
      this.pending.delete(id);
      if (blob) job.resolve(blob);
      else job.reject(Object.assign(new Error(error), { messageJa: errorJa }));
    };
    // A worker that cannot load (its script or the module missing, or a
    // browser without module workers) fails what it was given; the next
    // request tries a new one.
    worker.onerror = (event) => {
      event.preventDefault();
      const detail = event.message ? `: ${event.message}` : '';
      this.stop(Object.assign(new Error(`the worker that makes the files could not start${detail}`),
                              { messageJa: `ファイルを作るワーカーを起動できません${detail}` }));
    };
    this.worker = worker;
    return worker;
  }

  // Ends the worker; what it was making fails with `reason`.
  stop(reason) {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    const jobs = [...this.pending.values()];
    this.pending.clear();
    for (const job of jobs) job.reject(reason);
  }

  // One file: a promise of its Blob. `clipId` renames an SVG's clip path.
  make(request, type, { clipId, onProgress } = {}) {
    return new Promise((resolve, reject) => {
      let worker;
      try {
        worker = this.start();
      } catch (e) {
        reject(Object.assign(new Error(e.message), { messageJa: e.message }));
        return;
      }
      const id = ++this.next;
      this.pending.set(id, { resolve, reject, onProgress });
      worker.postMessage({ id, request: request.toString(), type, clipId });
    });
  }

  busy() { return this.pending.size > 0; }
}

// The saving side of the page. `page` gives what the page knows:
// setting() (rotation, ratio, density, pattern, method), viewSize() (the
// canvas's device pixels), say(ja, en), showMessage(text), showStatus(text).
export function makeSaving(page) {
  const files = new Files();
  const $ = (id) => document.getElementById(id);
  const { say } = page;

  // The request of `kind` for the current setting, `options` over it.
  function requestOf(kind, options = {}) {
    if (typeof kind !== 'string' || !Object.hasOwn(kKinds, kind)) {
      const what = `kind must be one of ${Object.keys(kKinds).map((k) => `'${k}'`).join(', ')}, not ${describe(kind)}`;
      throw typeof kind === 'string' ? new RangeError(what) : new TypeError(what);
    }
    if (typeof options !== 'object' || options === null || Array.isArray(options)) {
      throw new TypeError(`save() takes an object of options, not ${describe(options)}`);
    }
    for (const [key, value] of Object.entries(options)) {
      if (!kKeys.includes(key)) throw new TypeError(`unknown option ${JSON.stringify(key)}: save() takes ${kKeys.join(', ')}`);
      const ok = kFlags.includes(key) ? typeof value === 'boolean'
        : typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value));
      if (!ok) throw new TypeError(`${key} must be ${kFlags.includes(key) ? 'true or false' : 'a string or a finite number'}, not ${describe(value)}`);
    }
    const s = page.setting();
    const values = { rotation: s.rotation, ratio: s.ratio, density: s.density, pattern: s.pattern, method: s.method };
    if (kViewKinds.includes(kind)) {
      const [w, h] = page.viewSize();
      values.size = `${w}x${h}`;
    }
    Object.assign(values, options);
    const name = nameOf(kind, values);
    // A sweep sets its bar itself: the renderer takes the bar's place from
    // the sweep alone, not from both.
    const swept = /^(rotation|ratio|density)=/.exec(String(values.animate ?? ''));
    if (swept && !Object.hasOwn(options, swept[1])) delete values[swept[1]];
    const request = new URLSearchParams({ kind });
    for (const key of kKeys) {
      const v = values[key];
      if (v === undefined || v === false) continue;
      request.set(key, v === true ? '1' : String(v));
    }
    return { request, name };
  }

  // velmora-hex-r10-q0-d40-merge.png: the setting the file shows.
  function nameOf(kind, v) {
    const sheet = v.sheet && v.sheet !== 'both' ? `-${v.sheet}` : '';
    return `velmora-${v.pattern}-r${v.rotation}-q${v.ratio}-d${v.density}-${v.method}${sheet}.${kKinds[kind].ext}`;
  }

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.hidden = true;
    document.body.append(a);
    a.click();
    a.remove();
    // The browser has the file by then; the address would keep the bytes.
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  const failure = (e) => (e && e.name === 'AbortError' ? null : say((e && e.messageJa) || String(e && e.message),
                                                                   String(e && e.message)));

  // Progress and Cancel, shown while a file is being made.
  let inFlight = 0;
  function showProgress(done, total) {
    const bar = $('SaveProgress');
    if (!bar) return;
    bar.max = total;
    bar.value = done;
    bar.setAttribute('aria-valuetext', say(`${total} 枚中 ${done} 枚`, `${done} of ${total} frames`));
  }
  function busy(on) {
    inFlight += on ? 1 : -1;
    const row = $('SaveWorking');
    if (!row) return;
    row.hidden = inFlight === 0;
    if (on) {
      const bar = $('SaveProgress');
      bar.removeAttribute('value');  // indeterminate until the first frame
      bar.removeAttribute('aria-valuetext');
    }
  }

  async function save(kind, options = {}) {
    const { request, name } = requestOf(kind, options);
    busy(true);
    let blob;
    try {
      blob = await files.make(request, kKinds[kind].type, { onProgress: showProgress });
    } catch (e) {
      const why = failure(e);
      if (why === null) {
        page.showStatus(say('保存を取り消しました', 'Saving cancelled'));
      } else {
        page.showMessage(say(`${name} を保存できません: `, `Cannot save ${name}: `) + why);
      }
      throw e;
    } finally {
      busy(false);
    }
    download(blob, name);
    page.showStatus(say(`${name} を保存しました`, `Saved ${name}`));
    return blob;
  }

  function cancel() {
    files.stop(new DOMException(say('取り消しました', 'Cancelled'), 'AbortError'));
  }

  // The controls' options and their wiring, once the page can draw.
  function wire() {
    const kindBox = $('SaveKind');
    for (const [kind, k] of Object.entries(kKinds)) {
      const o = document.createElement('option');
      o.value = kind;
      o.textContent = say(k.ja, k.en);
      kindBox.append(o);
    }
    const showFields = () => {
      $('SavePrinted').hidden = !['pdf', 'dxf', 'csv'].includes(kindBox.value);
      $('SavePdfOnly').hidden = kindBox.value !== 'pdf';
      $('SaveSweep').hidden = kindBox.value !== 'gif';
    };
    kindBox.addEventListener('change', showFields);
    showFields();
    // The sweep's range follows the bar it runs along: from where the bar
    // is now, forty steps on (or to its end).
    const barBox = $('SaveBar');
    const fitRange = () => {
      const s = page.setting();
      const range = page.barRange(barBox.value);
      for (const id of ['SaveFrom', 'SaveTo']) {
        $(id).min = String(range.min);
        $(id).max = String(range.max);
      }
      $('SaveFrom').value = String(s[barBox.value]);
      $('SaveTo').value = String(Math.min(range.max, s[barBox.value] + 40));
    };
    barBox.addEventListener('change', fitRange);
    kindBox.addEventListener('change', () => { if (kindBox.value === 'gif') fitRange(); });
    $('SaveButton').addEventListener('click', () => {
      const kind = kindBox.value;
      const options = {};
      if (['pdf', 'dxf', 'csv'].includes(kind)) {
        const pitch = $('SavePitch').value.trim();
        if (pitch !== '') options['pitch-mm'] = pitch;
        else options.page = $('SavePage').value;
        options.sheet = $('SaveSheet').value;
        if (kind === 'pdf' && $('SaveBare').checked) options.bare = true;
      }
      if (kind === 'gif') options.animate = `${barBox.value}=${$('SaveFrom').value}:${$('SaveTo').value}`;
      // The failure is shown on the page; nothing more to do with it here.
      save(kind, options).catch(() => {});
    });
    $('SaveCancel').addEventListener('click', cancel);
    for (const e of document.querySelectorAll('#Saving select, #Saving input, #Saving button')) e.disabled = false;
  }

  return {
    save,
    cancel,
    wire,
    requestOf,
    // The worker made ahead of the first file, when the page is idle.
    warm: () => files.start(),
    // A file for the clipboard: a promise of its Blob.
    make: (kind, options, clipId) => files.make(requestOf(kind, options).request, kKinds[kind].type, { clipId }),
  };
}
