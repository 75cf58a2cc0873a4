// The browser's side of web_device.cpp (a --js-library): vibration, the screen's Wake Lock,
// the page's backups, a recorded game's file and link, full screen and the storage's persistence.
// Module.device holds the state between calls; the page's hooks (Module.saveBackup,
// Module.restoreBackup, Module.saveReplay, Module.shareReplay) are its own.
mergeInto(LibraryManager.library, {
  js_device_start__sig: 'v',
  js_device_start: function() {
    // The Wake Lock held while the game wants it and the page is seen: `lock` is the sentinel,
    // or a token while one is asked for, or null.
    const device = Module.device = {wanted: false, lock: null, persistence: 0};
    device.take = () => {
      if (!device.wanted || device.lock || document.hidden || !navigator.wakeLock) return;
      const asked = device.lock = {};
      navigator.wakeLock.request("screen").then((lock) => {
        if (device.lock !== asked || !device.wanted) {
          lock.release().catch(() => {});
          return;
        }
        device.lock = lock;
        // The browser lets it go itself when the page is hidden.
        lock.addEventListener("release", () => { if (device.lock === lock) device.lock = null; });
      }, (e) => {
        if (device.lock === asked) device.lock = null;
        console.warn("the screen may dim during play: " + e);
      });
    };
    device.letGo = () => {
      const lock = device.lock;
      device.lock = null;
      if (lock && lock.release) lock.release().catch(() => {});
    };
    document.addEventListener("visibilitychange", () => { if (!document.hidden) device.take(); });
    // 0 unknown, 1 asked, 2 granted, 3 refused: Persistence's order.
    if (navigator.storage && navigator.storage.persisted)
      navigator.storage.persisted().then((kept) => { if (kept && device.persistence === 0) device.persistence = 2; },
                                         () => {});
  },

  js_vibrate__sig: 'vii',
  js_vibrate: function(pattern, count) {
    if (typeof navigator.vibrate !== "function") return;
    const ms = [];
    for (let i = 0; i < count; ++i) ms.push(HEAP32[(pattern >> 2) + i]);
    navigator.vibrate(ms);
  },

  js_vibrates__sig: 'i',
  js_vibrates: function() {
    return typeof navigator.vibrate === "function" ? 1 : 0;
  },

  js_keep_awake__sig: 'vi',
  js_keep_awake: function(on) {
    Module.device.wanted = on !== 0;
    if (on) Module.device.take(); else Module.device.letGo();
  },

  js_offers_backups__sig: 'i',
  js_offers_backups: function() {
    return typeof Module.saveBackup === "function" && typeof Module.restoreBackup === "function" ? 1 : 0;
  },

  js_save_backup__sig: 'vi',
  js_save_backup: function(text) {
    Module.saveBackup(UTF8ToString(text));
  },

  js_restore_backup__sig: 'v',
  js_restore_backup: function() {
    Module.restoreBackup();
  },

  js_offers_replay_sharing__sig: 'i',
  js_offers_replay_sharing: function() {
    return typeof Module.saveReplay === "function" && typeof Module.shareReplay === "function" ? 1 : 0;
  },

  js_save_replay__sig: 'vi',
  js_save_replay: function(text) {
    Module.saveReplay(UTF8ToString(text));
  },

  js_share_replay__sig: 'vi',
  js_share_replay: function(text) {
    Module.shareReplay(UTF8ToString(text));
  },

  js_offers_full_screen__sig: 'i',
  js_offers_full_screen: function() {
    return document.fullscreenEnabled && document.documentElement.requestFullscreen ? 1 : 0;
  },

  js_full_screen__sig: 'i',
  js_full_screen: function() {
    return document.fullscreenElement ? 1 : 0;
  },

  js_set_full_screen__sig: 'vi',
  js_set_full_screen: function(on) {
    if (on && !document.fullscreenElement)
      document.documentElement.requestFullscreen({navigationUI: "hide"})
          .catch((e) => console.warn("no full screen: " + e));
    if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
  },

  js_persistence__sig: 'i',
  js_persistence: function() {
    return Module.device.persistence;
  },

  js_ask_persistence__sig: 'v',
  js_ask_persistence: function() {
    const device = Module.device;
    if (!navigator.storage || !navigator.storage.persist) {
      device.persistence = 3;
      return;
    }
    device.persistence = 1;
    navigator.storage.persist().then((kept) => { device.persistence = kept ? 2 : 3; },
                                     () => { device.persistence = 3; });
  },
});
