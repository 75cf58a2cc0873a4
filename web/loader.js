// The loading of the game's files, inline in index.html (scripts/web-site puts it there) so that
// its fetches leave with the page's first bytes. The build block of index.html names the
// build's files by their contents, with their sizes: a page loads those and no others, so it
// can never run one build's script on another build's data.
//
// The script, the wasm and the data come gzipped (most static servers compress nothing) and are
// decompressed here with DecompressionStream; the wasm compiles while it streams in, the data is
// handed to the game's script whole (Module.getPreloadedPackage) and the script starts once it
// and the data are in. The launch screen's bar moves with the bytes. Every file is checked by
// its size; one that fails to load, or a game that does not start, is said, and the page starts
// again from the network, never touching the progress (IndexedDB "ballclimb-progress").
//
// After the first frame the service worker (sw.js) is registered, or asked for a newer build; a
// newer build it has made whole waits, and takes over on the page's next start, before the game
// loads (never in a game). On a first visit the page hands the worker what it has just fetched,
// so the offline copy costs no second download.
"use strict";

(() => {
  const build = JSON.parse(document.getElementById("build").textContent);
  const gzip = typeof DecompressionStream === "function";
  const started = performance.now();
  const tries = "ballclimb-fresh-starts";  // in sessionStorage: starts afresh in a row
  const loading = {
    version: build.version,
    tag: build.tag,
    total: 0,
    loaded: 0,
    progress: [],  // [ms since the page's start, bytes in] as they come
    // The offline copy: "not yet", "checking", "installing", "current", "next start" (a newer build
    // waits), "failed", "offline" (no check without a network), "none" (no worker on this origin).
    worker: "not yet",
    problem: null,  // what went wrong when the files did not load or the game did not start
  };
  window.ballclimbLoading = loading;
  // page.js (the Module and window.ballclimb) comes right after this script.
  const pageRead = new Promise((done) => {
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", done, {once: true});
    else done();
  });
  const cacheName = "ballclimb-build-" + build.version;
  const controlled = () => "serviceWorker" in navigator && navigator.serviceWorker.controller !== null;
  const canKeep = window.isSecureContext && "caches" in window && "serviceWorker" in navigator;
  const kept = new Map();  // url -> the bytes as fetched, for the worker, on a visit it does not serve
  const files = {};
  for (const [kind, file] of Object.entries(build.files)) {
    files[kind] = {...file, url: gzip ? file.gz : file.raw, bytes: gzip ? file.gzSize : file.size};
    loading.total += files[kind].bytes;
  }

  const bar = document.querySelector("#launch-bar div");
  function moved(bytes) {
    loading.loaded += bytes;
    loading.progress.push([performance.now() - started, loading.loaded]);
    bar.style.transform = `scaleX(${Math.min(1, loading.loaded / loading.total)})`;
  }

  // A file's bytes as they come, decompressed, with its size checked (the packed size, or the
  // plain one where a server took off the gzip itself).
  async function bytesOf(file) {
    const response = await fetch(file.url);
    if (!response.ok) throw new Error(`${file.url}: HTTP ${response.status}`);
    const reader = response.body.getReader();
    let first = await reader.read();
    const packed = gzip && !first.done && first.value[0] === 0x1f && first.value[1] === 0x8b;
    const expected = gzip && !packed ? file.size : file.bytes;
    const keep = packed && canKeep && !controlled() ? [] : null;
    let seen = 0;
    const stream = new ReadableStream({
      async pull(out) {
        const {done, value} = first || await reader.read();
        first = null;
        if (done) {
          if (seen !== expected) return out.error(new Error(`${file.url}: ${seen} bytes, not ${expected}`));
          if (keep) kept.set(file.url, new Blob(keep));
          return out.close();
        }
        seen += value.byteLength;
        moved(value.byteLength);
        if (keep) keep.push(value);
        out.enqueue(value);
      },
      cancel(why) { return reader.cancel(why); },
    });
    return packed ? stream.pipeThrough(new DecompressionStream("gzip")) : stream;
  }

  // The whole of a file, decompressed, checked against its plain size.
  async function wholeOf(file) {
    const whole = new Uint8Array(file.size);
    let at = 0;
    const reader = (await bytesOf(file)).getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      if (at + value.byteLength > whole.length) throw new Error(`${file.raw}: more than ${file.size} bytes`);
      whole.set(value, at);
      at += value.byteLength;
    }
    if (at !== whole.length) throw new Error(`${file.raw}: ${at} bytes, not ${file.size}`);
    return whole;
  }

  // The wasm compiles as it comes in (it needs the script's imports only to be instantiated).
  async function compiled() {
    const stream = await bytesOf(files.wasm);
    if (WebAssembly.compileStreaming) {
      return WebAssembly.compileStreaming(new Response(stream, {headers: {"Content-Type": "application/wasm"}}));
    }
    return WebAssembly.compile(await new Response(stream).arrayBuffer());
  }

  let failing = false, watchdog = null;
  function failed(error) {
    if (failing || (window.ballclimb && window.ballclimb.timings.firstFrame !== null)) return;
    failing = true;
    clearTimeout(watchdog);
    loading.problem = String(error && error.message || error);
    console.warn("the game's files: " + loading.problem);
    const before = Number(sessionStorage.getItem(tries) || 0);
    const message = document.getElementById("message");
    const again = document.createElement("button");
    again.textContent = "Try again";
    again.onclick = () => startAfresh(before);
    if (navigator.onLine === false) {
      message.textContent = "Ballclimb's files did not load, and there is no network. It starts again as soon as there is.";
      addEventListener("online", () => startAfresh(before), {once: true});
    } else if (before < 2) {
      message.textContent = "Ballclimb's files did not load. Fetching them afresh…";
      startAfresh(before);
    } else {
      message.textContent = "Ballclimb's files did not load (" + loading.problem + "). Your progress is safe.";
    }
    message.append(again);
    message.classList.add("shown");
    document.getElementById("launch").classList.add("gone");
  }

  // Starts the page again from the network: the offline copy goes (a new one is made once the
  // game runs), the progress stays.
  async function startAfresh(before) {
    sessionStorage.setItem(tries, String(before + 1));
    try {
      for (const registration of await navigator.serviceWorker.getRegistrations()) await registration.unregister();
    } catch (e) { /* no worker to drop */ }
    try {
      for (const name of await caches.keys()) if (name.startsWith("ballclimb-")) await caches.delete(name);
    } catch (e) { /* no caches here */ }
    const url = new URL(location.href);
    url.searchParams.set("fresh", String(Date.now()));
    location.replace(url.href);
  }

  // A newer build its worker has made whole takes over now, before anything of the game loads,
  // and the page starts again on it. False when there is none (or one did not take over just now).
  async function tookNewer() {
    if (!controlled()) return false;
    const registration = await navigator.serviceWorker.getRegistration();
    const waiting = registration && registration.waiting;
    if (!waiting) return false;
    const last = Number(sessionStorage.getItem("ballclimb-took-newer") || 0);
    if (Date.now() - last < 10000) return false;
    sessionStorage.setItem("ballclimb-took-newer", String(Date.now()));
    const changed = new Promise((done) => navigator.serviceWorker.addEventListener("controllerchange", done, {once: true}));
    waiting.postMessage("take over");
    await Promise.race([changed, new Promise((done) => setTimeout(done, 5000))]);
    location.reload();
    return true;
  }

  // The offline copy, once the game runs: on a visit the worker did not serve, what was fetched
  // goes to the cache of this version first; then the worker is registered, or asked for a
  // newer build (past the HTTP cache: updateViaCache "none").
  async function keepOffline() {
    if (!canKeep) {
      loading.worker = "none";
      return;
    }
    loading.worker = "checking";
    try {
      if (!controlled() && kept.size) {
        const cache = await caches.open(cacheName);
        for (const [url, blob] of kept) await cache.put(url, new Response(blob, {headers: {"Content-Type": "application/gzip"}}));
      }
      kept.clear();
      const registration = await navigator.serviceWorker.register("sw.js", {updateViaCache: "none"});
      if (controlled()) await registration.update();
      const incoming = registration.installing || registration.waiting;
      if (!incoming) {
        loading.worker = "current";
        return;
      }
      loading.worker = "installing";
      const settle = () => {
        const state = incoming.state;
        if (state === "installed") loading.worker = "next start";
        else if (state === "activating" || state === "activated") loading.worker = "current";
        else if (state === "redundant") loading.worker = "failed";
      };
      incoming.addEventListener("statechange", settle);
      settle();
    } catch (e) {
      console.warn("no offline copy: " + e);
      loading.worker = navigator.onLine === false ? "offline" : "failed";
    }
  }

  async function load() {
    const wasm = compiled();
    wasm.catch(failed);
    const [script, data] = await Promise.all([wholeOf(files.js), wholeOf(files.data), pageRead]);
    Module.locateFile = (name) => ({"ballclimb.wasm": files.wasm.url, "ballclimb.data": files.data.url})[name] || name;
    Module.getPreloadedPackage = (name, size) => {
      if (size !== data.byteLength) failed(new Error(`the script wants ${size} bytes of data, the build has ${data.byteLength}`));
      return data.buffer;
    };
    Module.instantiateWasm = (imports, receive) => {
      wasm.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch(failed);
      return {};
    };
    Module.onAbort = (what) => failed(new Error("the game stopped: " + what));
    const shown = Module.onFirstFrame, said = Module.showMessage;
    Module.onFirstFrame = () => {
      clearTimeout(watchdog);
      shown();
      sessionStorage.removeItem(tries);
      const url = new URL(location.href);
      if (url.searchParams.has("fresh")) {
        url.searchParams.delete("fresh");
        history.replaceState(history.state, "", url.href);
      }
      keepOffline();
    };
    // The game answered (another tab has the progress, say): no more waiting for its frame.
    Module.showMessage = (text) => {
      clearTimeout(watchdog);
      said(text);
    };
    Object.assign(window.ballclimb, {build: {version: build.version, tag: build.tag}, loading});
    window.ballclimb.timings.filesIn = performance.now();
    const tag = document.createElement("script");
    tag.src = URL.createObjectURL(new Blob([script], {type: "text/javascript"}));
    tag.onload = () => URL.revokeObjectURL(tag.src);
    tag.onerror = () => failed(new Error("the game's script did not run"));
    watchdog = setTimeout(() => failed(new Error("the game did not start")), 30000);
    document.body.append(tag);
  }

  tookNewer().then((took) => took || load()).catch(failed);
})();
