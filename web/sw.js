// The web interface's service worker: keeps a copy of the static files it
// has served, so that a reload while the appliance cannot be reached still
// opens the interface (which then says what it could not load) instead of
// the browser's error page.  The network always comes first, so an upgrade
// shows at once; requests of the programs (/cgi-bin/, /metrics) and every
// request but GET pass by untouched and are never stored.
const CACHE = 'skyferry-shell-v1';

function cacheable(request) {
  if (request.method !== 'GET') return false;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return false;
  return !url.pathname.startsWith('/cgi-bin/') && url.pathname !== '/metrics';
}

self.addEventListener('install', () => self.skipWaiting());

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

async function fromNetwork(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (err) {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    throw err;
  }
}

self.addEventListener('fetch', (event) => {
  if (cacheable(event.request)) event.respondWith(fromNetwork(event.request));
});

// The page names the files it loaded before this worker controlled it.
self.addEventListener('message', (event) => {
  const urls = (event.data && Array.isArray(event.data.keep)) ? event.data.keep : [];
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const u of urls) {
      const request = new Request(u);
      if (!cacheable(request) || await cache.match(request)) continue;
      try {
        const response = await fetch(request);
        if (response.ok) await cache.put(request, response);
      } catch (_) { /* kept the next time it is served */ }
    }
    if (event.source) event.source.postMessage({ kept: true });
  })());
});
