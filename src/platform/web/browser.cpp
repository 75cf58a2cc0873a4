/*
 * Carries calls from the app to the page's JavaScript and the page's answers back. The answers
 * arrive later through exported C functions that carry no context, so the callbacks wait in
 * file-level variables, one slot for each kind. Registering again replaces the earlier callback.
 * Frames take the same route: the stored function runs from a trampoline that times it and ends
 * the loop when it returns false.
 */
#include "platform/web/browser.h"

#include <emscripten.h>

#include <utility>

// The page's side, in browser.js (a --js-library).
extern "C" {
void js_take_lock(const char* name);
void js_open_lasting_folder(const char* folder, const char* database);
void js_save_lasting_folder();
void js_watch_visibility();
void js_frame_done(double ms, int first);
void js_show_message(const char* text);
int js_lasting_save_failure(char* out, int size);
void js_show_notice(const char* text);
}

namespace {

std::function<void()> lock_granted, lock_refused;
std::function<void(const std::string&)> folder_ready;
std::function<void(bool)> visibility_changed;
std::function<bool()> frame_function;

void frame_trampoline() {
    static bool first = true;
    const double started = emscripten_get_now();
    const bool more = frame_function();
    js_frame_done(emscripten_get_now() - started, first ? 1 : 0);
    first = false;
    // Cancelled only after the report above, so the last frame's time is counted too.
    if (!more) emscripten_cancel_main_loop();
}

}  // namespace

extern "C" {
// Neither callback is cleared after use: a refusal may be followed by a later grant, which still
// needs lock_granted.
EMSCRIPTEN_KEEPALIVE void browser_lock_result(int granted) {
    if (granted && lock_granted) lock_granted();
    if (!granted && lock_refused) lock_refused();
}
EMSCRIPTEN_KEEPALIVE void browser_folder_ready(const char* error) {
    if (folder_ready) folder_ready(error);
}
EMSCRIPTEN_KEEPALIVE void browser_save_again() { js_save_lasting_folder(); }
EMSCRIPTEN_KEEPALIVE void browser_visibility(int hidden) {
    if (visibility_changed) visibility_changed(hidden != 0);
}
}

namespace browser {

void take_lock(const std::string& name, std::function<void()> granted, std::function<void()> refused) {
    // Both callbacks are stored before the page is asked, so that an answer finds them even if it
    // comes during the call.
    lock_granted = std::move(granted);
    lock_refused = std::move(refused);
    js_take_lock(name.c_str());
}

void open_lasting_folder(const std::string& folder, const std::string& database,
                         std::function<void(const std::string& error)> ready) {
    folder_ready = std::move(ready);
    js_open_lasting_folder(folder.c_str(), database.c_str());
}

void save_lasting_folder() { js_save_lasting_folder(); }

void on_visibility(std::function<void(bool hidden)> changed) {
    visibility_changed = std::move(changed);
    js_watch_visibility();
}

void run_frames(std::function<bool()> frame) {
    frame_function = std::move(frame);
    // 0 leaves the pace to the browser's animation frames. With false this call returns at once,
    // so `frame` must not refer to locals of a caller that will have returned.
    emscripten_set_main_loop(frame_trampoline, 0, false);
}

void show_message(const std::string& text) { js_show_message(text.c_str()); }

void show_notice(const std::string& text) { js_show_notice(text.c_str()); }

std::string lasting_save_failure() {
    char text[256];
    // The buffer starts uninitialised and is read only when the page reports a failure by a
    // nonzero result.
    return js_lasting_save_failure(text, sizeof text) ? std::string(text) : std::string();
}

}  // namespace browser
