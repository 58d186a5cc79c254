// What the page's tests measure inside the page, the same in every engine:
// evaluated there by each harness (Selenium for Chromium and WebKit,
// puppeteer-core for Firefox), it defines window.velmoraChecks.
window.velmoraChecks = {
  // The canvas's RGBA bytes in base64, with its width and height.
  pixels() {
    const c = document.getElementById('Img');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return [c.width, c.height, btoa(s)];
  },

  rect(id) {
    const r = document.getElementById(id).getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  },

  // Where the bar's thumb is, and the point in the viewport a pointer must
  // take to put it at `value` (the middle of that position's step).
  thumb(id) {
    const bar = document.getElementById(id);
    const t = bar.querySelector('.thumb').getBoundingClientRect();
    const b = bar.getBoundingClientRect();
    return { barTop: b.top, barBottom: b.bottom, top: t.top, bottom: t.bottom, x: b.left + b.width / 2,
             y: t.top + t.height / 2 };
  },
  // A drag of the thumb to `value`: from a whole pixel on the thumb to
  // the whole pixel that many positions away (drivers move in whole
  // pixels); a press on the track at `value` is the end point alone.
  dragPlan(id, value) {
    const bar = document.getElementById(id);
    const min = +bar.getAttribute('aria-valuemin'), max = +bar.getAttribute('aria-valuemax');
    const now = +bar.getAttribute('aria-valuenow');
    const b = bar.getBoundingClientRect();
    const t = bar.querySelector('.thumb').getBoundingClientRect();
    const travel = bar.clientHeight - t.height;
    const x = Math.round(b.left + b.width / 2);
    const from = Math.round(t.top + t.height / 2);
    const top = b.top + bar.clientTop + t.height / 2;
    return { x, from, to: from + Math.round(travel * (value - now) / (max - min)),
             press: Math.round(top + travel * (value - min) / (max - min)) };
  },

  // The layout at this size: the bars' lengths, the targets' sizes, the
  // pairs of things that overlap and what sticks out of the page sideways.
  layout() {
    const visible = (e) => e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    const box = (e) => e.getBoundingClientRect();
    const ids = ['Img', 'Label1', 'Label2', 'Label3', 'Value1', 'Value2', 'Value3', 'ScrollBar1', 'ScrollBar2',
                 'ScrollBar3', 'sbmode4', 'sbMode6', 'sbColor2', 'sbXor', 'sbMetaCopy', 'sbBitCopy', 'Label4',
                 'Label5', 'Image1'];
    const things = ids.map((id) => document.getElementById(id)).filter(visible);
    for (const legend of document.querySelectorAll('legend')) things.push(legend);
    const overlaps = [];
    for (let i = 0; i < things.length; ++i) {
      for (let j = i + 1; j < things.length; ++j) {
        const a = box(things[i]), b = box(things[j]);
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 0.5 && h > 0.5) overlaps.push([things[i].id || things[i].textContent, things[j].id || things[j].textContent]);
      }
    }
    const page = document.documentElement;
    return {
      viewport: [innerWidth, innerHeight],
      scrollWidth: page.scrollWidth,
      scrollHeight: page.scrollHeight,
      bars: ['ScrollBar1', 'ScrollBar2', 'ScrollBar3'].map((id) => [id, box(document.getElementById(id)).height]),
      targets: [...document.querySelectorAll('.bar, button')].filter(visible)
        .map((e) => [e.id, box(e).width, box(e).height]),
      overlaps,
      // Buttons that stick out of their group's frame.
      spills: [...document.querySelectorAll('fieldset button')].filter((e) => {
        const r = box(e), g = box(e.closest('fieldset'));
        return r.left < g.left || r.right > g.right || r.top < g.top || r.bottom > g.bottom;
      }).map((e) => e.id),
      outside: things.filter((e) => box(e).left < -0.5 || box(e).right > page.clientWidth + 0.5).map((e) => e.id),
      fingers: matchMedia('(pointer: coarse), (max-width: 899px), (max-height: 559px)').matches,
      viewportMeta: document.querySelector('meta[name=viewport]').content,
      // The window's form and, after it, the Save region.
      form: [box(document.getElementById('Form1')).top, box(document.getElementById('Form1')).bottom],
      savingTop: box(document.getElementById('Saving')).top,
    };
  },

  // The address's setting for a state(), as the page writes it.
  fragment(s) {
    return `#rotation=${s.rotation}&ratio=${s.ratio}&density=${s.density}&pattern=${s.pattern}&method=${s.method}`;
  },

  // Resolves with location.hash once it is `want`, or after two seconds
  // with what it is then (the page writes the address at most every 400 ms).
  async addressBecomes(want) {
    for (const end = performance.now() + 2000; location.hash !== want && performance.now() < end;) {
      await new Promise((r) => setTimeout(r, 20));
    }
    return location.hash;
  },

  // Where the numbers object `got` differs from `want` (velmora-render
  // --json): keys, nulls, integers and strings exactly, reals to 1e-12 of
  // their size, or of 1 below it (the page's long double has another width
  // than the desktop's, so an angle that is 0 comes out as 0 or as a
  // rounding's 1e-16); and the largest such difference of the reals.
  numbersDiffer(got, want) {
    const differences = [];
    let largest = 0;
    const walk = (a, b, at) => {
      if (typeof b === 'number' && typeof a === 'number' && !(Number.isInteger(a) && Number.isInteger(b))) {
        const relative = Math.abs(a - b) / Math.max(Math.abs(b), 1);
        largest = Math.max(largest, relative);
        if (relative > 1e-12) differences.push(`${at}: ${a} for ${b}`);
      } else if (b !== null && typeof b === 'object' && a !== null && typeof a === 'object') {
        // Sorted: WebDriver may hand an object over in another order.
        const keys = Object.keys(b).sort();
        if (JSON.stringify(Object.keys(a).sort()) !== JSON.stringify(keys) || Array.isArray(a) !== Array.isArray(b)) {
          differences.push(`${at}: keys ${Object.keys(a)} for ${keys}`);
          return;
        }
        for (const k of keys) walk(a[k], b[k], `${at}.${k}`);
      } else if (a !== b) {
        differences.push(`${at}: ${JSON.stringify(a)} for ${JSON.stringify(b)}`);
      }
    };
    walk(got, want, 'numbers');
    return { differences, largest };
  },

  // The panel's text: each table's first row of numbers (or 'none'), and
  // its lines below the tables.
  panel() {
    const body = document.getElementById('NumbersText');
    return {
      open: document.getElementById('NumbersSummary').getAttribute('aria-expanded') === 'true',
      firstRows: [...body.querySelectorAll('table')].map((t) => [...t.rows[1].cells].map((c) => c.textContent)),
      lines: [...body.querySelectorAll('p')].map((p) => p.textContent),
    };
  },

  // The ruler's canvas against the pixels --annotate turned red in the
  // PNG (`red`, [x, y] pairs): whether it shows, its size, how many of its
  // pixels are drawn, and the share of the PNG's red pixels that have a
  // drawn pixel of it within one pixel (its lines are smoothed, the PNG's
  // not).
  ruler(red) {
    const o = document.getElementById('Overlay');
    const a = o.width > 0 && o.height > 0 ? o.getContext('2d').getImageData(0, 0, o.width, o.height).data : [];
    let drawn = 0;
    for (let i = 3; i < a.length; i += 4) drawn += a[i] > 0;
    const at = (x, y) => x >= 0 && y >= 0 && x < o.width && y < o.height && a[4 * (y * o.width + x) + 3] > 0;
    let near = 0;
    for (const [x, y] of red) {
      if ([-1, 0, 1].some((dy) => [-1, 0, 1].some((dx) => at(x + dx, y + dy)))) ++near;
    }
    return { shown: !o.hidden && getComputedStyle(o).display !== 'none', size: [o.width, o.height], drawn,
             share: red.length ? near / red.length : null };
  },

  // A drag of the rotation bar by synthetic pointer events, one move a
  // frame for `frames` frames, with the numbers panel open or folded: the
  // times between the frames, ms, sorted, and how often the panel's
  // numbers changed meanwhile.
  async dragFrames(frames, open) {
    const toggle = document.getElementById('NumbersSummary');
    if ((toggle.getAttribute('aria-expanded') === 'true') !== open) toggle.click();
    await window.velmora.set({ rotation: 0 });
    const bar = document.getElementById('ScrollBar1');
    const t = bar.querySelector('.thumb').getBoundingClientRect();
    const x = t.left + t.width / 2;
    let y = t.top + t.height / 2;
    const nextFrame = () => new Promise((r) => requestAnimationFrame(r));
    await nextFrame();
    await new Promise((r) => setTimeout(r, 300));
    let updates = 0;
    const watch = new MutationObserver(() => { ++updates; });
    watch.observe(document.getElementById('NumbersText'), { childList: true });
    bar.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: x, clientY: y, pointerId: 1 }));
    const times = [];
    let last = await nextFrame();
    for (let i = 0; i < frames; ++i) {
      y += 2;
      bar.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: x, clientY: y, pointerId: 1 }));
      const now = await nextFrame();
      times.push(now - last);
      last = now;
    }
    bar.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: x, clientY: y, pointerId: 1 }));
    watch.disconnect();
    return { times: times.sort((p, q) => p - q), updates };
  },

  // axe-core's serious and critical violations, once axe.min.js has been
  // evaluated in the page.
  async axe() {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  },

  // window.velmora.save() as a script calls it, the download it starts
  // caught before the browser takes it: the Blob's type and bytes (base64),
  // the names of the downloads and whether each one's bytes are the Blob's.
  // A refusal or a failure comes back as {error}.
  async save(kind, options) {
    return velmoraChecks.catchingDownloads(() => window.velmora.save(kind, options));
  },

  // The same through the Save controls: each control given its value (a
  // checkbox true or false) as the user would set it, then Save pressed;
  // it resolves with the download, or with the message the page shows.
  async saveThroughControls(controls) {
    document.getElementById('Message').hidden = true;
    for (const [id, value] of Object.entries(controls)) {
      const e = document.getElementById(id);
      if (e.type === 'checkbox') e.checked = value; else e.value = String(value);
      e.dispatchEvent(new Event('change', { bubbles: true }));
    }
    return velmoraChecks.catchingDownloads(() => new Promise((resolve, reject) => {
      // Ended by a failure (the message shows) or by Cancel (the progress
      // goes without a download); else the download's Blob.
      const message = document.getElementById('Message'), working = document.getElementById('SaveWorking');
      const seen = new MutationObserver(() => {
        if (!message.hidden) reject(new Error(message.textContent));
        else if (working.hidden && velmoraChecks.seen.length === 0) {
          reject(new Error(document.getElementById('Status').textContent));
        }
      });
      seen.observe(message, { attributes: true, childList: true });
      seen.observe(working, { attributes: true });
      velmoraChecks.downloadSeen = (blob) => { seen.disconnect(); resolve(blob); };
      document.getElementById('SaveButton').click();
    }));
  },

  async catchingDownloads(act) {
    const seen = [];
    velmoraChecks.seen = seen;
    const take = (event) => {
      const a = event.target.closest && event.target.closest('a[download]');
      if (!a) return;
      event.preventDefault();
      seen.push({ name: a.download, href: a.href });
      if (velmoraChecks.downloadSeen) fetch(a.href).then((r) => r.blob()).then(velmoraChecks.downloadSeen);
    };
    document.addEventListener('click', take, true);
    const base64 = (bytes) => {
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    };
    try {
      const blob = await act();
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const same = [];
      for (const d of seen) {
        const got = new Uint8Array(await (await fetch(d.href)).arrayBuffer());
        same.push(got.length === bytes.length && got.every((v, i) => v === bytes[i]));
      }
      return { isBlob: blob instanceof Blob, type: blob.type, base64: base64(bytes), names: seen.map((d) => d.name), same };
    } catch (e) {
      return { error: `${e.name}: ${e.message}` };
    } finally {
      document.removeEventListener('click', take, true);
      velmoraChecks.downloadSeen = null;
    }
  },

  // A watch on the main thread while a copy or a save runs: a timer that
  // comes back as soon as the thread is free, and where the engine has it
  // (Chromium) the long tasks it reports. stopWatch() gives the timer's
  // turns, its longest wait and the longest task, in milliseconds.
  startWatch() {
    const w = { turns: 0, longestGap: 0, longTasks: [], on: true, last: performance.now() };
    const turn = () => {
      if (!w.on) return;
      const now = performance.now();
      w.longestGap = Math.max(w.longestGap, now - w.last);
      w.last = now;
      ++w.turns;
      setTimeout(turn, 0);
    };
    setTimeout(turn, 0);
    if (window.PerformanceObserver && (PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
      w.observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) w.longTasks.push(e.duration); });
      w.observer.observe({ type: 'longtask' });
    }
    velmoraChecks.watch = w;
  },
  stopWatch() {
    const w = velmoraChecks.watch;
    w.on = false;
    if (w.observer) w.observer.disconnect();
    return { turns: w.turns, longestGap: Math.round(w.longestGap), longTask: w.observer ? Math.round(Math.max(0, ...w.longTasks)) : null };
  },
};
