// The site kept for offline use and for a quick second visit: every file the
// page uses, put in a cache of this version's own when the service worker
// installs (the page registers it once it has everything, so that the copy
// comes from the browser's cache, not the line), and served from there. The
// build fills in the version and the list (web/host/finish_site.py); a new
// version is a new worker with a new cache, which replaces the old one whole
// once no page of the old one is open, so a page never mixes old code with
// new data.
"use strict";

const VERSION = "";
const FILES = [];
const CACHE = "vemu-" + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((key) => key.startsWith("vemu-") && key !== CACHE)
      .map((key) => caches.delete(key))))
    .then(() => self.clients.claim()));
});

// The kept copy first; the line for anything else. The page's own address
// with any query (?gentle, ?autoplay) is index.html.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") {
    return;
  }
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const kept = request.mode === "navigate" ? await cache.match("index.html")
                                             : await cache.match(request);
    return kept || fetch(request);
  }));
});
