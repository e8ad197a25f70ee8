// The page's service worker: it keeps the page's files (the program, the demo game, the page
// itself, its manifest and icons) so that the page opens, and keeps every folder feature, with
// no network after its first visit.
//
// The build writes the list of files and an id made of their contents into the copy it serves
// (sw.js). Each build's files are kept together in a cache of their own and served from there:
// a page always runs one build whole, even when it starts the program again. A changed build
// changes sw.js, which the browser fetches at the next visit: the new build's files are fetched
// into a cache of their own beside the old, and take over once no page of the old build is
// open; the old cache is then removed.
'use strict';

const BUILD = '@VORN_BUILD_ID@';
const FILES = [@VORN_PAGE_FILES@];
const CACHE = 'vornedit-' + BUILD;

self.addEventListener('install', (event) => {
  // Fetched past the browser's HTTP cache, so the files kept are the build's own.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('vornedit-') && name !== CACHE) await caches.delete(name);
    }
    // The first visit's page, not yet controlled, is kept from now on too.
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page's address (the folder, or index.html with a query) is the page.
    const kept = request.mode === 'navigate' ?
      await cache.match('index.html') : await cache.match(request, { ignoreSearch: true });
    return kept || fetch(request);
  })());
});
