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

// At installation every file of the web root (shell-files.json, written
// by the build) is kept; a file that cannot be fetched now is kept the next
// time it is served.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      const list = await (await fetch('/shell-files.json', { cache: 'no-store' })).json();
      await Promise.all(list.map(async (u) => {
        try {
          const response = await fetch(u, { cache: 'no-store' });
          if (response.ok) await cache.put(u, response);
        } catch (_) { /* kept when next served */ }
      }));
    } catch (_) { /* the files are kept as they are served */ }
    await self.skipWaiting();
  })());
});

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
