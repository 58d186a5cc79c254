// The page's files, made away from the page: a second instance of the
// file writers in WebAssembly (velmora-files.mjs) answering one request at
// a time, so that a GIF of hundreds of frames or a 2000 x 2000 PNG never
// holds up a redraw or a drag. The page sends {id, request, type[, clipId]}
// and gets {id, progress: [done, total]} while the file grows, then
// {id, blob} or {id, error, errorJa}. The Blob is made here: made by the
// page from the bytes, a 12 MB file took its thread 140 ms in Chromium,
// where a Blob passes as a handle. A
// cancel is the page ending this worker: the writers have no other way out
// of a frame loop.
import createVelmoraFiles from './velmora-files.mjs';

let current = 0;  // the request the writers are busy with, for their progress
const module = createVelmoraFiles({
  velmoraProgress: (done, total) => postMessage({ id: current, progress: [done, total] }),
});

// The PDF's notes are set in Liberation Sans, which the renderer reads from
// the system: here the site serves it, and the module is handed its bytes
// once, before the first file. Without it (a site without the font, a
// module that takes none) a PDF fails with the writer's own message.
const kFont = 'LiberationSans-Regular.ttf';
const ready = module.then(async (files) => {
  if (typeof files._velmora_file_font !== 'function') return files;
  try {
    const response = await fetch(new URL(kFont, import.meta.url));
    if (!response.ok) return files;
    const font = new Uint8Array(await response.arrayBuffer());
    const at = files._malloc(font.length);
    files.HEAPU8.set(font, at);
    // Left in place for the module's life: the writer may keep pointing at it.
    files._velmora_file_font(at, font.length);
  } catch {
    // No font: said by the PDF writer when a PDF is asked for.
  }
  return files;
});

// Requests wait for the module in the order they came, and the module runs
// them one after another: its last file stays valid until the next call.
let queue = ready.then(() => undefined, () => undefined);

// The module's C strings and the request's bytes, through its memory alone:
// it needs to export no more than malloc and free to be driven.
function cString(files, at) {
  const heap = files.HEAPU8;
  let end = at;
  while (heap[end] !== 0) ++end;
  return new TextDecoder().decode(heap.subarray(at, end));
}

// The SVG with its clip path renamed: every copy on the clipboard gets an
// id of its own, so that two pasted into one document keep their clips.
function renameClip(bytes, clipId) {
  const text = new TextDecoder().decode(bytes);
  const found = /<clipPath id="([^"]+)"/.exec(text);
  if (!found) return bytes;
  const was = found[1];
  return text.split(`id="${was}"`).join(`id="${clipId}"`).split(`url(#${was})`).join(`url(#${clipId})`);
}

// A Blob of pieces: WebKit copies a worker's Blob into its store on the
// page's thread, some 80 ms a megabyte there, and a piece at a time that
// is a short task each instead of one of a second for a 12 MB file.
const kPiece = 1 << 18;
function inPieces(bytes, type) {
  const pieces = [];
  for (let at = 0; at < bytes.length; at += kPiece) pieces.push(new Blob([bytes.subarray(at, at + kPiece)]));
  return new Blob(pieces, { type });
}

function make(files, id, request, type, clipId) {
  current = id;
  const text = new TextEncoder().encode(request);
  const pointer = files._malloc(text.length + 1);
  files.HEAPU8.set(text, pointer);
  files.HEAPU8[pointer + text.length] = 0;
  let failed;
  try {
    failed = files._velmora_file(pointer);
  } finally {
    files._free(pointer);
  }
  if (failed) {
    postMessage({ id, error: cString(files, files._velmora_file_error()),
                  errorJa: cString(files, files._velmora_file_error_ja()) });
    return;
  }
  const size = files._velmora_file_size();
  const at = files._velmora_file_data();
  const bytes = files.HEAPU8.subarray(at, at + size);
  postMessage({ id, blob: clipId ? new Blob([renameClip(bytes, clipId)], { type }) : inPieces(bytes, type) });
}

self.onmessage = (event) => {
  const { id, request, type, clipId } = event.data;
  queue = queue.then(() => ready).then((files) => make(files, id, request, type, clipId)).catch((e) => {
    // A module that cannot load, or a fault inside it: the page says so as
    // it says its other failures.
    const why = e && e.message ? e.message : String(e);
    postMessage({ id, error: why, errorJa: why, fault: true });
  });
};
