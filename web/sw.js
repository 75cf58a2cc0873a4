// The offline copy: every file of this build, cached under the build's version when the page is
// first seen, and served from there afterwards, with or without a network. A new build has a new
// version, so its files replace the old ones in one go. scripts/web fills in the two lists.
"use strict";

const VERSION = "@VERSION@";
const FILES = [@FILES@];
const CACHE = "ballclimb-" + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith("ballclimb-") && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page itself under any query, and the folder's address, are index.html.
    const page = request.mode === "navigate";
    const cached = await cache.match(page ? "./" : request, {ignoreSearch: page});
    if (cached) return cached;
    try {
      return await fetch(request);
    } catch (e) {
      if (page) return (await cache.match("index.html")) || Response.error();
      throw e;
    }
  })());
});
