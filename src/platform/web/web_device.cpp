#include "platform/web/web_device.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, js_device_start, (), {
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
});

EM_JS(void, js_vibrate, (const int* pattern, int count), {
    if (typeof navigator.vibrate !== "function") return;
    const ms = [];
    for (let i = 0; i < count; ++i) ms.push(HEAP32[(pattern >> 2) + i]);
    navigator.vibrate(ms);
});

EM_JS(int, js_vibrates, (), { return typeof navigator.vibrate === "function" ? 1 : 0; });

EM_JS(void, js_keep_awake, (int on), {
    Module.device.wanted = on !== 0;
    if (on) Module.device.take(); else Module.device.letGo();
});

EM_JS(int, js_offers_backups, (), {
    return typeof Module.saveBackup === "function" && typeof Module.restoreBackup === "function" ? 1 : 0;
});

EM_JS(void, js_save_backup, (const char* text), { Module.saveBackup(UTF8ToString(text)); });

EM_JS(void, js_restore_backup, (), { Module.restoreBackup(); });

EM_JS(int, js_offers_full_screen, (), {
    return document.fullscreenEnabled && document.documentElement.requestFullscreen ? 1 : 0;
});

EM_JS(int, js_full_screen, (), { return document.fullscreenElement ? 1 : 0; });

EM_JS(void, js_set_full_screen, (int on), {
    if (on && !document.fullscreenElement)
        document.documentElement.requestFullscreen({navigationUI: "hide"})
            .catch((e) => console.warn("no full screen: " + e));
    if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
});

EM_JS(int, js_persistence, (), { return Module.device.persistence; });

EM_JS(void, js_ask_persistence, (), {
    const device = Module.device;
    if (!navigator.storage || !navigator.storage.persist) {
        device.persistence = 3;
        return;
    }
    device.persistence = 1;
    navigator.storage.persist().then((kept) => { device.persistence = kept ? 2 : 3; },
                                     () => { device.persistence = 3; });
});
// clang-format on

}  // namespace

namespace browser {

WebDevice::WebDevice() { js_device_start(); }

void WebDevice::vibrate(const std::vector<int>& pattern_ms) {
    js_vibrate(pattern_ms.data(), static_cast<int>(pattern_ms.size()));
}

bool WebDevice::vibrates() const { return js_vibrates() != 0; }

void WebDevice::keep_awake(bool on) {
    if (on == awake_) return;  // asked every frame; the page hears of a change only
    awake_ = on;
    js_keep_awake(on ? 1 : 0);
}

bool WebDevice::offers_backups() const { return js_offers_backups() != 0; }

void WebDevice::save_backup(const std::string& text) { js_save_backup(text.c_str()); }

void WebDevice::restore_backup() { js_restore_backup(); }

bool WebDevice::offers_full_screen() const { return js_offers_full_screen() != 0; }

bool WebDevice::full_screen() const { return js_full_screen() != 0; }

void WebDevice::set_full_screen(bool on) { js_set_full_screen(on ? 1 : 0); }

Persistence WebDevice::persistence() const {
    switch (js_persistence()) {
        case 1: return Persistence::asked;
        case 2: return Persistence::granted;
        case 3: return Persistence::refused;
        default: return Persistence::unknown;
    }
}

void WebDevice::ask_persistence() { js_ask_persistence(); }

}  // namespace browser
