// The browser's side of browser.cpp (a --js-library): the lock over the site's tabs, the
// lasting folder kept in IndexedDB, the page's visibility, its frames and its messages. The
// game's functions it calls back (_browser_*) are browser.cpp's, exported to the page.
/* global _browser_lock_result, _browser_folder_ready, _browser_save_again, _browser_visibility */
mergeInto(LibraryManager.library, {
  js_take_lock__sig: 'vi',
  js_take_lock: function(name) {
    const lock = UTF8ToString(name);
    if (!navigator.locks) {
      console.warn("this browser has no Web Locks: another tab of this game could overwrite this one's progress");
      _browser_lock_result(1);
      return;
    }
    navigator.locks.request(lock, {ifAvailable: true}, (held) => {
      if (!held) {
        _browser_lock_result(0);
        // Then it waits its turn: when the tab that holds the lock closes, this one takes over
        // where it is, on the store that tab left (its last save is ahead of this tab's reads
        // in IndexedDB's order).
        navigator.locks.request(lock, () => {
          if (Module.hideMessage) Module.hideMessage();
          _browser_lock_result(1);
          return new Promise(() => {});
        });
        return undefined;
      }
      _browser_lock_result(1);
      return new Promise(() => {});  // held until the page closes
    });
  },

  js_open_lasting_folder__deps: ['malloc', 'free'],
  js_open_lasting_folder__sig: 'vii',
  js_open_lasting_folder: function(folder, database) {
    const dir = UTF8ToString(folder);
    const report = (error) => {
      const size = lengthBytesUTF8(error) + 1;
      const text = _malloc(size);
      stringToUTF8(error, text, size);
      _browser_folder_ready(text);
      _free(text);
    };
    try { FS.mkdirTree(dir); } catch (e) {}
    if (typeof indexedDB === "undefined") {
      report("it has no IndexedDB");
      return;
    }
    const request = indexedDB.open(UTF8ToString(database), 1);
    request.onupgradeneeded = () => request.result.createObjectStore("files");
    request.onerror = () => report("cannot open the browser's storage: " + request.error);
    request.onsuccess = () => {
      const db = request.result;
      const tx = db.transaction("files", "readwrite");
      const files = tx.objectStore("files");
      const names = files.getAllKeys(), contents = files.getAll();
      // What the game can play on: a file of the store's own folder by a plain name of its
      // own ("progress.db" and the names the store gives its log, lock and copies, and the
      // recordings of the last and the best game kept beside it, with their copies), holding
      // bytes. Any other entry is set aside, never deleted: moved under a key no file has,
      // ["set aside", when, n], with its name and value whole, and named to the player.
      const loaded = new Map(), setAside = [];
      const plain = (name) => typeof name === "string" && name.length <= 200 && /^(progress\.db|last\.replay|best\.replay)[\w.-]*$/.test(name);
      const shown = (name) => {
        if (typeof name === "string") return JSON.stringify(name);
        try { return JSON.stringify(name) || String(name); } catch (e) { return String(name); }
      };
      const asideKey = (key) => Array.isArray(key) && key[0] === "set aside";
      names.onsuccess = contents.onsuccess = () => {
        if (names.readyState !== "done" || contents.readyState !== "done") return;  // both read
        const when = Date.now();
        names.result.forEach((name, i) => {
          if (asideKey(name)) return;  // set aside on an earlier visit: kept as it is
          const value = contents.result[i];
          if (plain(name) && value instanceof Uint8Array) {
            loaded.set(name, value);
          } else {
            const why = plain(name) ? "its value is not a file's bytes" : "its name is not one of the game's files";
            setAside.push("the entry " + shown(name) + " (" + why + ")");
            files.put({name, value, why}, ["set aside", when, i]);
            files.delete(name);
          }
        });
        // A log or journal without its database holds nothing SQLite could use, and a fresh
        // database would write over it: it is kept as a damaged copy is.
        if (!loaded.has("progress.db")) {
          for (const companion of ["-wal", "-journal"]) {
            const name = "progress.db" + companion;
            if (!loaded.has(name)) continue;
            const stamp = new Date(when).toISOString().replace(/[^0-9]/g, "").slice(0, 14);
            const copy = "progress.db.damaged-" + stamp.slice(0, 8) + "-" + stamp.slice(8) + companion;
            loaded.set(copy, loaded.get(name));
            loaded.delete(name);
            files.put(loaded.get(copy), copy);
            files.delete(name);
            setAside.push("a damaged store: its log " + name + " without the store itself, kept as " + copy);
          }
        }
      };
      tx.oncomplete = () => {
        // `stored`: what IndexedDB holds, file by file, so that a save writes only what changed.
        Module.lasting = {dir, db, stored: new Map(), busy: false, again: false, saveMs: [], snapshotMs: []};
        const unwritten = [];
        loaded.forEach((bytes, name) => {
          try {
            FS.writeFile(dir + "/" + name, bytes);
            Module.lasting.stored.set(name, bytes);
          } catch (e) {
            unwritten.push(name + " (" + e + ")");
          }
        });
        if (setAside.length || unwritten.length) {
          const said = "Some of what this browser keeps for Ballclimb could not be used, and was kept aside in its storage: " +
                setAside.concat(unwritten.map((u) => "the file " + u + ", not read")).join("; ") +
                ". The rest of your progress is played on.";
          console.warn(said);
          if (Module.showNotice) Module.showNotice(said);
        }
        report("");
      };
      tx.onerror = tx.onabort = (event) => {
        if (event) event.preventDefault();
        report("cannot read the browser's storage: " + tx.error);
        tx.onerror = tx.onabort = null;
      };
    };
  },

  js_save_lasting_folder__sig: 'v',
  js_save_lasting_folder: function() {
    const lasting = Module.lasting;
    if (!lasting) return;
    // A save while one is on its way waits for it, except when the page is going away: no
    // callback would run then, so it goes at once, behind the other in IndexedDB's order.
    if (lasting.busy && !document.hidden) {
      lasting.again = true;
      return;
    }
    lasting.busy = true;
    const started = performance.now();
    const same = (a, b) => {
      if (!a || a.length !== b.length) return false;
      for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
      return true;
    };
    // The snapshot: every file as it is now, taken at once so that none can change halfway.
    // SQLite's shared-memory index is left out: it lives in memory while the store is open, and
    // is rebuilt from the log at the next start.
    const now = new Map();
    for (const name of FS.readdir(lasting.dir)) {
      const path = lasting.dir + "/" + name;
      if (name.endsWith("-shm") || !FS.isFile(FS.stat(path).mode)) continue;
      now.set(name, FS.readFile(path));
    }
    // "relaxed": written through to the system at once, as the desktop store's SQLite is
    // (synchronous=NORMAL), and so kept when the tab, the browser or the app is killed, without
    // waiting for the disk itself on every save.
    // A save ends once, however many of its events come: a request's error reaches the
    // transaction as an error and then as its abort, and the second end would take `busy` from
    // the save the first one started.
    let ended = false;
    const done = () => {
      ended = true;
      lasting.busy = false;
      if (lasting.again) {
        lasting.again = false;
        _browser_save_again();
      }
    };
    const failed = (error) => {
      if (ended) return;
      const said = "Your progress could not be saved in this browser (" + error +
            "); it is kept while this page is open. Free some space, or save a backup (SAVE A BACKUP in the settings).";
      console.error(said);
      if (!lasting.failing && Module.showNotice) Module.showNotice(said);
      lasting.failing = true;
      lasting.failure = String(error);
      done();
    };
    let tx;
    try {
      tx = lasting.db.transaction("files", "readwrite", {durability: "relaxed"});
      const files = tx.objectStore("files");
      // (No destructuring here: this emscripten's minifier mangles it.)
      for (const name of now.keys())
        if (!same(lasting.stored.get(name), now.get(name))) files.put(now.get(name), name);
      for (const name of lasting.stored.keys())
        if (!now.has(name)) files.delete(name);
      if (tx.commit) tx.commit();  // at once: the page may be closing
    } catch (e) {
      // The database closed under the game (the site's data cleared, the browser's storage
      // failing): this save fails as a refused one does, and the next one tries again.
      if (tx) try { tx.abort(); } catch (ignored) {}
      failed(e && e.name ? e.name + ": " + e.message : e);
      return;
    }
    // The part of a save that the frame waits for. The rest is IndexedDB's, in the background.
    lasting.snapshotMs.push(performance.now() - started);
    if (lasting.snapshotMs.length > 600) lasting.snapshotMs.shift();
    tx.oncomplete = () => {
      if (ended) return;
      lasting.failing = false;
      lasting.failure = "";
      lasting.stored = now;
      lasting.saveMs.push(performance.now() - started);
      if (lasting.saveMs.length > 600) lasting.saveMs.shift();
      done();
    };
    // At the error event the transaction has no error of its own yet: the request's says why.
    tx.onerror = (event) => failed(tx.error || (event && event.target && event.target.error));
    tx.onabort = () => failed(tx.error || "the save was cut off");
  },

  js_watch_visibility__sig: 'v',
  js_watch_visibility: function() {
    document.addEventListener("visibilitychange", () => _browser_visibility(document.hidden ? 1 : 0));
    window.addEventListener("pagehide", () => _browser_visibility(1));
  },

  js_frame_done__sig: 'vdi',
  js_frame_done: function(ms, first) {
    const times = Module.frameMs || (Module.frameMs = []);
    times.push(ms);
    if (times.length > 600) times.shift();
    if (first && Module.onFirstFrame) Module.onFirstFrame();
  },

  js_show_message__sig: 'vi',
  js_show_message: function(text) {
    const message = UTF8ToString(text);
    console.error(message);
    if (Module.showMessage) Module.showMessage(message);
  },

  js_lasting_save_failure__sig: 'iii',
  js_lasting_save_failure: function(out, size) {
    const lasting = Module.lasting;
    if (!lasting || !lasting.failing) return 0;
    stringToUTF8(lasting.failure || "the browser refused it", out, size);
    return 1;
  },

  js_show_notice__sig: 'vi',
  js_show_notice: function(text) {
    const notice = UTF8ToString(text);
    console.warn(notice);
    if (Module.showNotice) Module.showNotice(notice);
  },
});
