// The page's files under Node: for a table of requests, the bytes the
// WebAssembly module makes are the bytes velmora-render writes for the same
// options; requests the renderer refuses are refused with its words, in
// English and in Japanese; what the page alone cannot make is refused with
// a line of its own; an animation reports every frame.
//
// Usage: node test_files.mjs SITE_DIR VELMORA_RENDER
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [site, render] = process.argv.slice(2);
if (!site || !render) {
  console.error('usage: node test_files.mjs SITE_DIR VELMORA_RENDER');
  process.exit(2);
}
// Emscripten 3.1.6's loader asks for require and __dirname when it runs in
// Node, which an ES module has not, and would read the .wasm by its file:
// URL as a path; it is handed the bytes instead.
globalThis.require = createRequire(import.meta.url);
globalThis.__dirname = resolve(site);
const { default: createVelmoraFiles } = await import(pathToFileURL(join(resolve(site), 'velmora-files.mjs')).href);
let progress = [];
const files = await createVelmoraFiles({
  wasmBinary: readFileSync(join(site, 'velmora-files.wasm')),
  velmoraProgress: (done, total) => progress.push([done, total]),
});
// The font the site serves for the PDF's notes, handed over as the page's
// worker hands it.
{
  const font = readFileSync(join(site, 'LiberationSans-Regular.ttf'));
  const at = files._malloc(font.length);
  files.HEAPU8.set(font, at);
  files._velmora_file_font(at, font.length);
  files._free(at);
}

function make(request) {
  const length = files.lengthBytesUTF8(request) + 1;
  const text = files._malloc(length);
  files.stringToUTF8(request, text, length);
  const status = files._velmora_file(text);
  files._free(text);
  if (status !== 0) {
    return { error: files.UTF8ToString(files._velmora_file_error()),
             errorJa: files.UTF8ToString(files._velmora_file_error_ja()) };
  }
  const data = files._velmora_file_data();
  return { bytes: Buffer.from(files.HEAPU8.slice(data, data + files._velmora_file_size())) };
}

const kOutput = { png: '--png', svg: '--svg', pdf: '--pdf', dxf: '--dxf', csv: '--holes', gif: '--gif' };
const kFlags = new Set(['annotate', 'bare', 'bounce']);
const work = mkdtempSync(join(tmpdir(), 'velmora-files-'));
const out = join(work, 'out');

// velmora-render's command line for a request, writing into `out`.
function renderArguments(request) {
  const args = [];
  for (const [key, value] of new URLSearchParams(request)) {
    if (key === 'kind') args.push(kOutput[value] ?? `--${value}`, out);
    else if (kFlags.has(key) && value === '1') args.push(`--${key}`);
    else args.push(`--${key}=${value}`);
  }
  return args;
}

function runRender(request, language) {
  rmSync(out, { force: true });
  const env = { ...process.env, LANG: language, LC_ALL: '', LC_MESSAGES: '' };
  return spawnSync(render, renderArguments(request), { env, encoding: 'buffer' });
}

let failures = 0;
function fail(message) {
  console.log(`FAIL ${message}`);
  failures++;
}

// Every kind at settings that reach its different paths: both lattices and
// methods, a ratio above 0, odd and tiny sizes, each sheet and paper and a
// pitch, a still and animated GIFs with bounce and frame rates.
const kSame = [
  'kind=png',
  'kind=png&rotation=33&ratio=4&density=17&size=333x217',
  'kind=png&pattern=hex&method=xor&size=1x1',
  'kind=png&pattern=hex&method=merge&ratio=30&density=80&size=1001x3',
  'kind=png&method=xor&rotation=360&ratio=12&size=97x513',
  'kind=svg',
  'kind=svg&pattern=hex&ratio=7&sheet=fixed',
  'kind=svg&method=xor&rotation=45&sheet=moving',
  'kind=csv',
  'kind=csv&sheet=fixed&page=A3',
  'kind=csv&sheet=moving&page=letter&rotation=90&ratio=3',
  'kind=csv&pattern=hex&pitch-mm=2.5&density=25',
  'kind=dxf',
  'kind=dxf&sheet=fixed&page=Letter&pattern=hex',
  'kind=dxf&sheet=moving&page=A3&ratio=10',
  'kind=dxf&sheet=both&pitch-mm=1.25&rotation=17',
  'kind=gif',
  'kind=gif&pattern=hex&method=xor&ratio=5&size=101x77',
  'kind=gif&animate=rotation=0:20:5&bounce=1&fps=7&size=160x120',
  'kind=gif&animate=ratio=0:12:4&method=xor&pattern=hex&size=97x51',
  'kind=gif&animate=density=40:30:-5&fps=50&size=64x64',
  // As the page's worker writes a request, every '=' and ':' of a value
  // escaped.
  new URLSearchParams({ kind: 'gif', animate: 'rotation=0:20:5', bounce: '1', size: '50x40' }).toString(),
  new URLSearchParams({ kind: 'dxf', sheet: 'fixed', 'pitch-mm': '3.75', pattern: 'hex' }).toString(),
  // The printed sheets, their dates aside: every paper, each sheet, bare,
  // a pitch, and a pitch small enough that the caption breaks into lines.
  'kind=pdf',
  'kind=pdf&page=A3&sheet=moving&bare=1&method=xor',
  'kind=pdf&page=Letter&sheet=fixed&pattern=hex&ratio=7',
  'kind=pdf&pitch-mm=2&rotation=33&density=25',
  'kind=pdf&pitch-mm=0.3&density=10&sheet=fixed',
];
// A PDF's creation date is the one part that is not the setting's.
const undated = (bytes) => Buffer.from(bytes.toString('latin1')
  .replace(/\/(CreationDate|ModDate)\s*\(D:[^)]*\)/g, '/$1 ()'), 'latin1');
for (const request of kSame) {
  const made = make(request);
  const rendered = runRender(request, 'C.UTF-8');
  if (made.error) { fail(`${request}: the module refused: ${made.error}`); continue; }
  if (rendered.status !== 0) { fail(`${request}: velmora-render failed: ${rendered.stderr}`); continue; }
  const pdf = new URLSearchParams(request).get('kind') === 'pdf';
  const expected = pdf ? undated(readFileSync(out)) : readFileSync(out);
  if (pdf && made.bytes.toString('latin1').search(/\/CreationDate \(D:\d{14}/) < 0) {
    fail(`${request}: the module's PDF has no creation date`);
  }
  if (Buffer.compare(pdf ? undated(made.bytes) : made.bytes, expected) !== 0) {
    fail(`${request}: ${made.bytes.length} bytes, velmora-render wrote ${expected.length}`);
  } else {
    console.log(`same ${String(expected.length).padStart(8)} bytes  ${request}`);
  }
}

// Refused by both, in the same words.
const kRefusedAlike = [
  'kind=png&rotation=400',
  'kind=png&rotation=x1',
  'kind=png&ratio=a%0Ab',
  'kind=png&rotation=1&rotation=2',
  'kind=svg&pattern=tri',
  'kind=svg&method=or',
  'kind=png&size=0x5',
  'kind=png&size=70000x5',
  'kind=gif&size=17000x5',
  'kind=svg&annotate=1',
  'kind=png&sheet=fixed',
  'kind=csv&sheet=top',
  'kind=dxf&page=A5',
  'kind=dxf&page=A4&pitch-mm=2',
  'kind=svg&page=A4',
  'kind=csv&pitch-mm=0.05',
  'kind=csv&pitch-mm=1e3',
  'kind=csv&bare=1',
  'kind=png&fps=10',
  'kind=gif&fps=60',
  'kind=gif&bounce=1',
  'kind=gif&bounce=2&animate=rotation=0:4',
  'kind=gif&animate=rotation=0:10:-1',
  'kind=gif&animate=ratio=0:40',
  'kind=gif&animate=spin=0:1',
  'kind=gif&animate=rotation=0:10&rotation=5',
  'kind=svg&animate=rotation=0:10',
  'kind=png&colour=red',
];
for (const request of kRefusedAlike) {
  const made = make(request);
  if (!made.error) { fail(`${request}: the module made a file`); continue; }
  for (const [language, said] of [['C.UTF-8', made.error], ['ja_JP.UTF-8', made.errorJa]]) {
    const rendered = runRender(request, language);
    const line = rendered.stderr.toString().replace(/^velmora-render: /, '').trimEnd();
    if (rendered.status !== 2 || line !== said) {
      fail(`${request} (${language}): the module says "${said}", velmora-render "${line}"`);
    }
  }
  console.log(`refused alike  ${request}: ${made.error}`);
}

// The page's own refusals: what velmora-render makes and these files do not.
const kRefusedHere = [
  ['kind=bmp', "kind must be png, svg, pdf, dxf, csv or gif, got 'bmp'"],
  ['rotation=5', "kind must be png, svg, pdf, dxf, csv or gif, got ''"],
  ['kind=png&annotate=1',
   "the page's files cannot draw --annotate (the page draws the beat over its picture; use velmora-render --annotate)"],
  ['kind=png&animate=rotation=0:4', "the page's files write no PNG frames; --animate is for kind=gif"],
];
for (const [request, said] of kRefusedHere) {
  const made = make(request);
  if (made.error !== said || !/[^\x00-\x7f]/.test(made.errorJa)) {
    fail(`${request}: "${made.error}" / "${made.errorJa}", expected "${said}" and its Japanese`);
  } else {
    console.log(`refused here   ${request}: ${made.error}`);
  }
}

// The worker hears of every frame, in order, with the count.
progress = [];
make('kind=gif&animate=ratio=0:6:2&bounce=1&size=40x30');
const expected = [1, 2, 3, 4, 5, 6].map((done) => [done, 6]);
if (JSON.stringify(progress) !== JSON.stringify(expected)) {
  fail(`progress ${JSON.stringify(progress)}, expected ${JSON.stringify(expected)}`);
}

rmSync(work, { recursive: true, force: true });
if (failures) {
  console.log(`${failures} failed`);
  process.exit(1);
}
console.log('every file the same as velmora-render\'s, every refusal as expected');
