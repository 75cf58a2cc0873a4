/*
 * Passes the app's device requests to the page's JavaScript: vibration, keeping the screen awake,
 * backups, replays, full screen and lasting storage permission. Most methods forward straight to
 * one imported function, turning booleans and strings into plain C values. The one state used here
 * is the last awake setting, which filters repeated requests.
 */
#include "platform/web/web_device.h"

#include <emscripten.h>

// The page's side, in web_device.js (a --js-library).
extern "C" {
void js_device_start();
void js_vibrate(const int* pattern, int count);
int js_vibrates();
void js_keep_awake(int on);
int js_offers_backups();
void js_save_backup(const char* text);
void js_restore_backup();
int js_offers_replay_sharing();
void js_save_replay(const char* text);
void js_share_replay(const char* text);
int js_offers_full_screen();
int js_full_screen();
void js_set_full_screen(int on);
int js_persistence();
void js_ask_persistence();
}

namespace browser {

WebDevice::WebDevice() { js_device_start(); }

void WebDevice::vibrate(const std::vector<int>& pattern_ms) {
    // The page gets a pointer into the caller's vector and a count of elements, not bytes; the
    // pointer holds only as long as that vector is alive and unchanged.
    js_vibrate(pattern_ms.data(), static_cast<int>(pattern_ms.size()));
}

bool WebDevice::vibrates() const { return js_vibrates() != 0; }

void WebDevice::keep_awake(bool on) {
    // After one true, further trues stop here until a false is passed on.
    if (on == awake_) return;  // asked every frame; the page hears of a change only
    awake_ = on;
    js_keep_awake(on ? 1 : 0);
}

bool WebDevice::offers_backups() const { return js_offers_backups() != 0; }

void WebDevice::save_backup(const std::string& text) { js_save_backup(text.c_str()); }

void WebDevice::restore_backup() { js_restore_backup(); }

bool WebDevice::offers_replay_sharing() const { return js_offers_replay_sharing() != 0; }

void WebDevice::save_replay(const std::string& text) { js_save_replay(text.c_str()); }

void WebDevice::share_replay(const std::string& text) { js_share_replay(text.c_str()); }

bool WebDevice::offers_full_screen() const { return js_offers_full_screen() != 0; }

// Asked of the page each time rather than remembered, since the user can leave full screen without
// the app.
bool WebDevice::full_screen() const { return js_full_screen() != 0; }

void WebDevice::set_full_screen(bool on) { js_set_full_screen(on ? 1 : 0); }

Persistence WebDevice::persistence() const {
    // These numbers must match what js_persistence returns; 0 or any other value reads as unknown.
    switch (js_persistence()) {
        case 1: return Persistence::asked;
        case 2: return Persistence::granted;
        case 3: return Persistence::refused;
        default: return Persistence::unknown;
    }
}

void WebDevice::ask_persistence() { js_ask_persistence(); }

}  // namespace browser
