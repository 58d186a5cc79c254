// The numbers beside the picture: what velmora-render --info reports for
// the setting shown, from the same C++ (the core's numbers/, as the JSON
// object --json prints), and the strongest beat's ruler over the picture
// as --annotate draws it, on a canvas of its own so that the picture's
// canvas keeps exactly the core's pixels.
//
// The numbers cost more than a redraw at large sizes (the light through
// both sheets counts the view's pixels), so they are worked out after the
// picture is on the screen, at most once a frame, and while the user drags
// or holds a key only where the frame has room for them: otherwise once
// the redraws pause.

// A frame's time for the redraw and the numbers together during a drag,
// ms: what is left of 60 frames a second once the browser has painted.
const kFrameBudget = 10;
// No redraw for this long, ms: the drag has paused, the numbers may come.
const kQuiet = 120;
// The beats listed of each kind, as the panel has room.
const kBeatsShown = 3;

const fixed = (value, digits) => (value === null ? '–' : Number(value).toFixed(digits));

// The view square of a W x H paint box, as the core's ViewSquare has it.
function viewSquare(W, H) {
  const hw = Math.trunc(W / 2), hh = Math.trunc(H / 2), s = Math.min(hw, hh);
  return { left: hw - s, top: hh - s, right: hw + s, bottom: hh + s };
}

// The strongest beat that fits the picture, drawn over a W x H overlay as
// --annotate draws it over the PNG: a line through the view's centre along
// the fringes, and from the centre, across them, a ruler one period long
// with a tick at either end, in red, which neither drawing method uses.
export function drawBeatRuler(context, W, H, beat) {
  context.clearRect(0, 0, context.canvas.width, context.canvas.height);
  if (!beat) return;
  const view = viewSquare(W, H);
  const width = view.right - view.left, height = view.bottom - view.top;
  const a = beat.direction * Math.PI / 180;
  const along = [Math.cos(a), Math.sin(a)], across = [-Math.sin(a), Math.cos(a)];
  const centre = [(view.left + view.right) / 2, (view.top + view.bottom) / 2];
  const reach = Math.hypot(width, height);
  const tick = Math.max(3, width / 100);
  const at = (p, v, d) => [p[0] + v[0] * d, p[1] + v[1] * d];
  const end = at(centre, across, beat.periodPixels);
  context.save();
  context.beginPath();
  context.rect(view.left, view.top, width, height);
  context.clip();
  context.strokeStyle = '#ff0000';
  context.lineWidth = 1;
  context.lineCap = 'butt';
  context.beginPath();
  for (const [from, to] of [[at(centre, along, -reach), at(centre, along, reach)], [centre, end],
                            [at(end, along, -tick), at(end, along, tick)],
                            [at(centre, along, -tick), at(centre, along, tick)]]) {
    context.moveTo(from[0], from[1]);
    context.lineTo(to[0], to[1]);
  }
  context.stroke();
  context.restore();
}

// The panel's text for one object of --json, in the page's language.
function fillPanel(body, info, say) {
  const table = (caption, beats) => {
    const t = document.createElement('table');
    const c = document.createElement('caption');
    c.textContent = caption;
    t.append(c);
    const head = t.insertRow();
    for (const [ja, en] of [['周期', 'period'], ['px', 'px'], ['向き', 'direction'], ['コントラスト', 'contrast'],
                            ['縞の動き', 'fringe motion'], ['ピッチ', 'pitches']]) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = say(ja, en);
      head.append(th);
    }
    for (const b of beats.slice(0, kBeatsShown)) {
      const row = t.insertRow();
      for (const text of [fixed(b.period, 3), fixed(b.periodPixels, 2), fixed(b.direction, 2) + '°',
                          fixed(b.contrast, 4), fixed(b.fringeMotion, 2), fixed(b.periodInPitches, 2)]) {
        row.insertCell().textContent = text;
      }
    }
    if (beats.length === 0) {
      const cell = t.insertRow().insertCell();
      cell.colSpan = 6;
      cell.textContent = say('なし', 'none');
    }
    return t;
  };
  const line = (text) => {
    const p = document.createElement('p');
    p.textContent = text;
    return p;
  };
  const percent = (v) => fixed(100 * v, 2) + ' %';
  body.replaceChildren(
    table(say('見えるうなり（周期は単位と画素）', 'Visible beats (period in units and pixels)'), info.beats),
    table(say('絵より長いうなり', 'Beats longer than the picture'), info.beatsLongerThanPicture),
    line(say(`開口率: 固定 ${percent(info.openArea.fixed)}、動く ${percent(info.openArea.moving)}`,
             `Open area: fixed ${percent(info.openArea.fixed)}, moving ${percent(info.openArea.moving)}`)),
    line(say(`両方を通る光: ${percent(info.lightThroughBoth)}（開口率の積 ${percent(info.openAreaProduct)}）`,
             `Light through both: ${percent(info.lightThroughBoth)} (the open areas' product ${percent(info.openAreaProduct)})`)));
}

// `toggle` folds and opens `panel` (aria-expanded); `body` takes the
// numbers. `drawn()` gives the arguments of the last successful redraw
// (rotation, ratio, density, mode, colorType, W, H), or null after a
// failed one; `compute(args)` the JSON text of its numbers, or null.
export function createNumbers({ toggle, panel, body, overlay, annotate, reset, drawn, compute, say }) {
  let info = null;        // the numbers shown, or null
  let infoOf = null;      // the redraw they belong to, as a key
  let scheduled = false;
  let lastDrawEnd = -Infinity, lastDrawCost = 0, cost = 0;
  const overlayContext = overlay.getContext('2d');

  const isOpen = () => toggle.getAttribute('aria-expanded') === 'true';
  const wanted = () => isOpen() || annotate.checked;
  const keyOf = (args) => (args === null ? null : args.join(','));

  function showRuler() {
    const args = drawn();
    const W = args ? args[5] : 0, H = args ? args[6] : 0;
    if (overlay.width !== W || overlay.height !== H) {
      overlay.width = W;
      overlay.height = H;
    }
    const beat = annotate.checked && info && info.beats.length > 0 ? info.beats[0] : null;
    drawBeatRuler(overlayContext, W, H, beat);
    overlay.hidden = beat === null;
  }

  // The numbers of the picture shown, worked out now if they are not yet.
  function current() {
    const args = drawn();
    const key = keyOf(args);
    if (key !== infoOf) {
      const started = performance.now();
      const text = args === null ? null : compute(args);
      cost = performance.now() - started;
      info = text === null ? null : JSON.parse(text);
      infoOf = key;
      if (info === null) body.replaceChildren();
      else fillPanel(body, info, say);
      showRuler();
    }
    return info;
  }

  function run() {
    scheduled = false;
    if (!wanted() || keyOf(drawn()) === infoOf) return;
    const sinceDraw = performance.now() - lastDrawEnd;
    if (lastDrawCost + cost > kFrameBudget && sinceDraw < kQuiet) {
      scheduled = true;
      setTimeout(run, kQuiet - sinceDraw);
      return;
    }
    current();
  }

  // After the frame that shows the picture is painted.
  function schedule() {
    if (scheduled || !wanted()) return;
    scheduled = true;
    requestAnimationFrame(() => setTimeout(run, 0));
  }

  function setOpen(open) {
    toggle.setAttribute('aria-expanded', String(open));
    panel.hidden = !open;
    schedule();
  }
  toggle.addEventListener('click', () => setOpen(!isOpen()));
  toggle.disabled = false;
  annotate.addEventListener('change', () => {
    showRuler();
    schedule();
  });
  reset.textContent = say('初期状態に戻す', 'Reset');
  reset.title = say('回転・比・半径・パターン・描画方法を起動時に戻します',
                    'Brings back the turn, scale, holes, pattern and drawing method of the start');
  annotate.setAttribute('aria-label', say('最も強いうなりの定規を絵に重ねる',
                                          "Draw the strongest beat's ruler over the picture"));

  return {
    // A redraw took `ms` and ended now.
    pictureDrawn(ms) {
      lastDrawEnd = performance.now();
      lastDrawCost = ms;
      schedule();
    },
    current,
    setOpen,
  };
}
