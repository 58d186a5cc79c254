// Times the page's redraw against the peers a web developer would write for
// the same picture, side by side in interleaved rounds: each sheet as one
// path of arcs, each disc as a pre-rendered disc image (both composed with
// `lighter` for the colour merge, `xor` for exclusive-or), and a WebGL
// fragment shader that asks both lattices whether each pixel lies in a hole.
// Each contender's time includes getting its pixels onto the canvas (a one
// pixel read-back waits for that). Results land in window.benchResults.
import createVelmora, { coreTables, rowNamed } from './velmora.mjs';

const params = new URLSearchParams(location.search);
const W = +(params.get('width') || 698), H = +(params.get('height') || 621);
const rounds = +(params.get('rounds') || 40);
// With hold=1 the page waits after each round until window.benchGo() is
// called: the script that drives it times the native redraw there, so that
// both are measured in the same minutes and a slow spell of the machine
// falls on both alike.
const hold = params.get('hold') === '1';
// The start's lattice kind at the densest, with the method that `method`
// names by the core's name or ColorType (the start's by default); filled in
// from the core's tables in run().
const setting = { rotation: 10, ratio: 0, density: 80, kind: null, method: null };

// How a web developer composes each method's moving sheet on a canvas.
const kComposite = { merge: 'lighter', xor: 'xor' };

function newCanvas(kind) {
  const c = document.createElement('canvas');
  c.width = W;
  c.height = H;
  c.title = kind;
  document.getElementById('Canvases').append(c);
  return c;
}

// The Canvas 2D peers show their pixels on an opaque canvas, as the page
// does, except where they compose with `xor`, which needs the alpha channel.
function context2d(canvas) {
  return canvas.getContext('2d', { alpha: kComposite[setting.method.name] === 'xor' });
}

function css(color) {
  return `rgb(${color & 255}, ${(color >> 8) & 255}, ${(color >> 16) & 255})`;
}

// The picture's shapes in device pixels, as the redraw maps them: the
// largest centred square of the canvas spans the 4000 logical units.
function shapesOf(core) {
  core._velmora_picture_shapes();
  const n = core._velmora_shape_count();
  const raw = new Int32Array(core.HEAP32.buffer, core._velmora_shapes(), n * 7);
  const side = 2 * Math.min(W >> 1, H >> 1);
  const left = (W >> 1) - side / 2, top = (H >> 1) - side / 2, scale = side / 4000;
  const shapes = [];
  for (let i = 0; i < n; ++i) {
    const [disc, l, t, r, b, color, mode] = raw.subarray(i * 7, i * 7 + 7);
    shapes.push({ disc: disc === 1, x: left + l * scale, y: top + t * scale,
                  w: (r - l) * scale, h: (b - t) * scale, color, mode });
  }
  return shapes;
}

// Runs of shapes that share colour and mode: the sheet, then each sheet's discs.
function groups(shapes) {
  const out = [];
  for (const s of shapes) {
    const last = out[out.length - 1];
    if (last && last.color === s.color && last.mode === s.mode && last.disc === s.disc) last.items.push(s);
    else out.push({ color: s.color, mode: s.mode, disc: s.disc, items: [s] });
  }
  return out;
}

// A shape's raster mode as a composite operation: that of the method drawn
// under it, the sheet and the fixed discs drawn over.
function composite(mode) {
  return mode === setting.method.penMode ? kComposite[setting.method.name] : 'source-over';
}

function arcsPeer(canvas, shapes) {
  const ctx = context2d(canvas);
  const runs = groups(shapes);
  return () => {
    ctx.globalCompositeOperation = 'source-over';
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, W, H);
    for (const g of runs) {
      ctx.globalCompositeOperation = composite(g.mode);
      ctx.fillStyle = css(g.color);
      ctx.beginPath();
      for (const s of g.items) {
        if (s.disc) {
          ctx.moveTo(s.x + s.w, s.y + s.h / 2);
          ctx.arc(s.x + s.w / 2, s.y + s.h / 2, s.w / 2, 0, 2 * Math.PI);
        } else {
          ctx.rect(s.x, s.y, s.w, s.h);
        }
      }
      ctx.fill();
    }
    ctx.getImageData(0, 0, 1, 1);
  };
}

function spritesPeer(canvas, shapes) {
  const ctx = context2d(canvas);
  const runs = groups(shapes);
  // One disc image per colour and size, drawn once, then stamped.
  const sprites = new Map();
  const sprite = (s, color) => {
    const d = Math.max(1, Math.round(s.w));
    const key = d + ':' + color;
    if (!sprites.has(key)) {
      const c = new OffscreenCanvas(d, d);
      const g = c.getContext('2d');
      g.fillStyle = css(color);
      g.beginPath();
      g.arc(d / 2, d / 2, d / 2, 0, 2 * Math.PI);
      g.fill();
      sprites.set(key, c);
    }
    return sprites.get(key);
  };
  return () => {
    ctx.globalCompositeOperation = 'source-over';
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, W, H);
    for (const g of runs) {
      ctx.globalCompositeOperation = composite(g.mode);
      ctx.fillStyle = css(g.color);
      for (const s of g.items) {
        if (s.disc) ctx.drawImage(sprite(s, g.color), Math.round(s.x), Math.round(s.y));
        else ctx.fillRect(s.x, s.y, s.w, s.h);
      }
    }
    ctx.getImageData(0, 0, 1, 1);
  };
}

// Both lattices asked per pixel: the fixed sheet's nearest centres in its
// rows, the moving sheet's after turning the pixel back and scaling it.
function webglPeer(canvas) {
  const gl = canvas.getContext('webgl2', { preserveDrawingBuffer: true });
  if (!gl) return null;
  const dd = Math.round(4000 / setting.density);
  const rr = Math.round(dd * setting.kind.radiusHundredths(setting.method.colorType) / 100);
  const theta = setting.rotation / 360 * Math.PI, red = 1 - setting.ratio / 100;
  const rr2 = Math.round(rr * red);
  const vs = `#version 300 es
    in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }`;
  const fs = `#version 300 es
    precision highp float;
    uniform vec4 view; uniform vec2 pitch; uniform vec3 radii; uniform vec2 turn; uniform vec3 c1, c2, c3; uniform int xor_;
    out vec4 colour;
    bool inHole(vec2 q, float r) {
      float row = floor(q.y / pitch.y + 0.5);
      float shift = mod(row, 2.0) * 0.5;
      for (int k = -1; k <= 1; ++k) {
        float rk = row + float(k);
        float sk = mod(rk, 2.0) * 0.5;
        float col = floor(q.x / pitch.x - sk + 0.5);
        vec2 c = vec2((col + sk) * pitch.x, rk * pitch.y);
        if (distance(q, c) < r) return true;
      }
      return false;
    }
    void main() {
      vec2 px = vec2(gl_FragCoord.x, view.w - gl_FragCoord.y);
      vec2 q = (px - view.xy) / view.z * 4000.0 - 2000.0;
      bool a = inHole(q, radii.x);
      vec2 t = vec2(q.x * turn.x + q.y * turn.y, -q.x * turn.y + q.y * turn.x) / radii.z;
      bool b = inHole(t, radii.y / radii.z);
      vec3 c = c3;
      if (xor_ == 1) { if (a != b) c = a ? c1 : c2; }
      else { if (a && b) c = vec3(1.0); else if (a) c = c1; else if (b) c = c2; }
      colour = vec4(c, 1.0);
    }`;
  const compile = (type, src) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, src);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
    return s;
  };
  const prog = gl.createProgram();
  gl.attachShader(prog, compile(gl.VERTEX_SHADER, vs));
  gl.attachShader(prog, compile(gl.FRAGMENT_SHADER, fs));
  gl.linkProgram(prog);
  gl.useProgram(prog);
  const buf = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buf);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  const loc = gl.getAttribLocation(prog, 'p');
  gl.enableVertexAttribArray(loc);
  gl.vertexAttribPointer(loc, 2, gl.FLOAT, false, 0, 0);
  const side = 2 * Math.min(W >> 1, H >> 1);
  const u = (n) => gl.getUniformLocation(prog, n);
  gl.uniform4f(u('view'), (W >> 1) - side / 2, (H >> 1) - side / 2, side, H);
  gl.uniform2f(u('pitch'), dd * Math.sqrt(3) / 2, dd);
  gl.uniform3f(u('radii'), rr, rr2, red);
  gl.uniform2f(u('turn'), Math.cos(theta), Math.sin(theta));
  gl.uniform3f(u('c1'), 0.0, 0.0, 0.97);
  gl.uniform3f(u('c2'), 0.0, 0.0, 0.97);
  gl.uniform3f(u('c3'), 0.0, 0.0, 0.47);
  gl.uniform1i(u('xor_'), kComposite[setting.method.name] === 'xor' ? 1 : 0);
  gl.viewport(0, 0, W, H);
  const pixel = new Uint8Array(4);
  return () => {
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  };
}

// The page's redraw as a user meets it. Cold: nothing of the redraw before
// is reused (the core is told to forget what it keeps), as after a change of
// density; the width alternates between W and W + 1 as well, which keeps the
// view square (W is even) but changes the bitmap. Drag step: the rotation
// moves between 10 and 11, as under the mouse, and the redraw reuses the
// lattice and the fixed sheet it keeps.
function pagePeer(core, canvas, kind) {
  const ctx = canvas.getContext('2d', { alpha: false });
  let other = false;
  return () => {
    const width = kind === 'cold' && other ? W + 1 : W;
    const rotation = kind === 'drag' && other ? setting.rotation + 1 : setting.rotation;
    other = !other;
    if (kind === 'cold') core._velmora_forget_kept();
    if (core._velmora_draw(rotation, setting.ratio, setting.density, setting.kind.mode, setting.method.colorType,
                           width, H)) {
      throw new Error('redraw failed');
    }
    const w = core._velmora_width(), h = core._velmora_height();
    const image = new ImageData(new Uint8ClampedArray(core.HEAPU8.buffer, core._velmora_pixels(), w * h * 4), w, h);
    ctx.putImageData(image, 0, 0);
    ctx.getImageData(0, 0, 1, 1);
  };
}

async function run() {
  const core = await createVelmora();
  const tables = coreTables(core);
  const method = params.get('method');
  setting.kind = tables.startKind;
  setting.method = method === null ? tables.startMethod
    : rowNamed(tables.methods, /^[0-9]+$/.test(method) ? +method : method, 'colorType', 'method');
  if (!(setting.method.name in kComposite)) throw new Error(`no Canvas 2D peer for the method ${setting.method.name}`);
  // The drag gets a core of its own, so that the cold redraws in between do
  // not take away what it keeps.
  const dragCore = await createVelmora();
  const pageCanvas = newCanvas('page'), dragCanvas = newCanvas('page, drag step');
  const contenders = [['page redraw, cold', pagePeer(core, pageCanvas, 'cold'), pageCanvas],
                      ['page redraw, drag step', pagePeer(dragCore, dragCanvas, 'drag'), dragCanvas]];
  core._velmora_draw(setting.rotation, setting.ratio, setting.density, setting.kind.mode, setting.method.colorType,
                     W, H);
  const shapes = shapesOf(core);
  const arcs = newCanvas('arcs'), sprites = newCanvas('sprites'), gl = newCanvas('webgl');
  contenders.push(['Canvas 2D, one path of arcs per sheet', arcsPeer(arcs, shapes), arcs]);
  contenders.push(['Canvas 2D, a pre-rendered disc image per disc', spritesPeer(sprites, shapes), sprites]);
  let webgl = null;
  try {
    webgl = webglPeer(gl);
  } catch (e) {
    console.warn('WebGL peer:', e);
  }
  if (webgl) contenders.push(['WebGL fragment shader per pixel', webgl, gl]);
  // Warmed up alike, so that the engine has compiled each at its best tier
  // before the timed rounds.
  for (let r = 0; r < 10; ++r) for (const [, f] of contenders) f();
  // The browser's clock ticks in steps of up to 0.1 ms: a sample repeats a
  // contender until it lasts some 20 ms, and counts the time of one, as a
  // native benchmark loops over its iterations. The count comes from as
  // many calls as fit in 20 ms, not from the time of one: a single call can
  // meet a collection or a tier-up and set a count that leaves each sample
  // short, so that waking up after the pause between samples weighs on it.
  // Calls f until `ms` have passed, once at least; how many times.
  const callsFor = (f, ms) => {
    let n = 0;
    const t0 = performance.now();
    do {
      f();
      ++n;
    } while (performance.now() - t0 < ms);
    return n;
  };
  const repeats = contenders.map(([, f]) => callsFor(f, 20));
  const times = contenders.map(() => []);
  // Between samples the browser gets a moment for the work a contender
  // leaves to its other threads (compositing, the GPU process), so that it
  // does not fall into the next one's time. Only the contender being timed
  // shows its canvas, in one place: each sample pays for its own display
  // and no other.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 30));
  const box = document.getElementById('Canvases');
  box.style.position = 'relative';
  box.style.height = `${H}px`;
  for (const [, , c] of contenders) Object.assign(c.style, { position: 'absolute', left: '0', top: '0' });
  const show = (shown) => {
    for (const [, , c] of contenders) c.style.visibility = c === shown ? 'visible' : 'hidden';
  };
  for (let r = 0; r < rounds; ++r) {
    for (let i = 0; i < contenders.length; ++i) {
      const f = contenders[i][1];
      show(contenders[i][2]);
      await settle();
      // Some 5 ms of calls untimed, one at least: after the pause the
      // processor runs slowly for a while, and the contender before has
      // filled the caches, where a native benchmark's loop starts each
      // iteration warm from the one before.
      callsFor(f, 5);
      const t0 = performance.now();
      for (let k = 0; k < repeats[i]; ++k) f();
      times[i].push((performance.now() - t0) / repeats[i]);
    }
    if (hold) {
      await new Promise((resolve) => {
        window.benchGo = resolve;
        window.benchHeld = r + 1;
      });
      window.benchHeld = 0;
    }
  }
  box.style.height = '';
  for (const [, , c] of contenders) Object.assign(c.style, { position: 'static', visibility: 'visible' });
  const stats = times.map((t) => {
    const s = [...t].sort((a, b) => a - b);
    return { min: s[0], median: s[s.length >> 1] };
  });
  const results = contenders.map(([name], i) => ({ name, ...stats[i], times: times[i], repeats: repeats[i],
                                                   shapes: shapes.length }));
  const body = document.querySelector('#Results tbody');
  for (const r of results) {
    const tr = document.createElement('tr');
    for (const v of [r.name, r.min.toFixed(3), r.median.toFixed(3), (r.median / results[0].median).toFixed(1)]) {
      const td = document.createElement('td');
      td.textContent = v;
      tr.append(td);
    }
    body.append(tr);
  }
  window.benchResults = { width: W, height: H, rounds, level: core.UTF8ToString(core._velmora_level()),
                          webgl: !!webgl, results };
}

run().catch((e) => { window.benchResults = { error: String(e) }; });
