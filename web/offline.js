// Keeps the page for use without the network (sw.js) once it has loaded.
// Browsers allow a service worker only in a secure context: https, or this
// machine's own address; a page opened from a LAN address over http simply
// goes without one.
if ('serviceWorker' in navigator && window.isSecureContext) {
  // A page that an older build's worker served reloads once the new
  // build's worker has taken over, so the new build shows on the visit that
  // found it rather than on the one after.
  const servedByOld = !!navigator.serviceWorker.controller;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (servedByOld) location.reload();
  });
  // After the page's own files: the worker fetches them all once more.
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch((e) => {
      console.warn('VelmoraSimulator: no offline copy:', e);
    });
  });
}
