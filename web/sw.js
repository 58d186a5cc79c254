// The page's service worker. It keeps one build's files in a cache named
// after a hash of them, so the page loads and draws with no network after
// one visit; a build that changes any file changes this file too (the
// build writes the list and the hash in), and the browser, which checks
// this file on every visit, installs the new one, which replaces the cache.
const VERSION = self.VELMORA_VERSION;
const FILES = self.VELMORA_FILES;
const CACHE = `velmora-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Checked with the server rather than taken from the HTTP cache: a file
    // of the last build kept under this build's name would stay for good.
    await cache.addAll(FILES.map((name) => new Request(name, { cache: 'no-cache' })));
    // A new build takes over at once; the page reloads itself when it sees
    // that happen (offline.js), so no page mixes two builds' files.
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('velmora-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = decodeURIComponent(url.pathname.slice(scope.pathname.length)) || 'index.html';
  // Whatever is not the page's own (the benchmark page, a file added since)
  // goes to the network as if there were no worker.
  if (!FILES.includes(name)) return;
  event.respondWith((async () => {
    const kept = await caches.match(name, { cacheName: CACHE });
    return kept || fetch(request);
  })());
});
