// The offline copy: every file of one build, kept in a cache of the build's version and served
// from there, with or without a network. scripts/web-site fills in the version and the list.
//
// How a deploy reaches a player. The page registers this worker with updateViaCache "none", so
// each start asks the server for sw.js itself, never a stale copy. A new build's sw.js is
// another text (another version, other files): the browser installs it beside the running one.
// Installing fetches each file past the HTTP cache (cache "reload"), unless a cache already
// holds it with the same hash (a file the builds share, or what the page fetched on its first
// visit), and checks it against the size and SHA-256 listed here: one file short, and the
// install fails whole, the running build stays, and the next start tries again. A whole new
// build waits, and takes over on the page's next start ("take over", sent by the page before it
// loads the game: never in a game), or when no page of the old one is left. Only then are the
// other builds' caches deleted. The page's own files are named by their contents, so no build
// can load another's; the player's progress is in IndexedDB and none of this touches it.
"use strict";

const VERSION = "@VERSION@";
// {url, size, sha256}, and for the game's files their form: "gz" (gzipped) or "plain".
const FILES = [@FILES@];
const CACHE = "ballclimb-build-" + VERSION;
// The gzipped files where the pages can decompress them, else the plain ones.
const FORM = typeof DecompressionStream === "function" ? "gz" : "plain";
const WANTED = FILES.filter((f) => !f.form || f.form === FORM);

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The response again, if it is the file listed (its size and hash), else null.
async function checked(response, file) {
  if (!response || !response.ok) return null;
  const bytes = await response.arrayBuffer();
  if (bytes.byteLength !== file.size || (await sha256(bytes)) !== file.sha256) return null;
  const type = response.headers.get("Content-Type") || "application/octet-stream";
  return new Response(bytes, {headers: {"Content-Type": type}});
}

async function fetchFile(file, caches_) {
  for (const cache of caches_) {
    const kept = await checked(await cache.match(file.url), file);
    if (kept) return kept;
  }
  const fetched = await checked(await fetch(file.url, {cache: "reload"}), file);
  if (!fetched) throw new Error(`${file.url}: not the file of build ${VERSION}`);
  return fetched;
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const names = (await caches.keys()).filter((n) => n.startsWith("ballclimb-"));
    const mine = await caches.open(CACHE);
    const others = await Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.open(n)));
    const responses = await Promise.all(WANTED.map((file) => fetchFile(file, [mine, ...others])));
    await Promise.all(WANTED.map((file, i) => mine.put(file.url, responses[i])));
    // A build from before the files were named by their contents (its cache "ballclimb-" and
    // the version) has no page that would ask this one to take over: step in at once.
    if (names.some((n) => /^ballclimb-[0-9a-f]{16}$/.test(n))) await self.skipWaiting();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "take over") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("ballclimb-") && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The page itself under any query, and the folder's address, are index.html; a page starting
  // afresh (?fresh=, after its files failed) comes from the network first.
  const page = request.mode === "navigate";
  const fresh = page && new URL(request.url).searchParams.has("fresh");
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const cached = () => cache.match(page ? "./" : request, {ignoreSearch: page});
    if (!fresh) {
      const hit = await cached();
      if (hit) return hit;
    }
    try {
      return await fetch(request);
    } catch (e) {
      const hit = await cached();
      if (hit) return hit;
      throw e;
    }
  })());
});
