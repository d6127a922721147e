// The static site's service worker (scripts/build-web.sh fills in the two lines below):
// on install it keeps every file of the site, fetched anew, in a cache named after the build, then
// answers from that cache first, so the site plays offline after its first load. Once it
// takes over it drops the caches of other builds. `toysim serve` never registers it.
const CACHE = 'toysim-unbuilt';
const FILES = [];

self.addEventListener('install', event => {
  // Each file from the server itself: the browser's cache may hold the build before,
  // which a static host's Last-Modified alone keeps fresh for hours.
  const requests = FILES.map(f => new Request(f, { cache: 'reload' }));
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) if (key.startsWith('toysim-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page's own query (a seed) names the same file.
    const hit = await cache.match(request, { ignoreSearch: true });
    return hit || fetch(request);
  })());
});
