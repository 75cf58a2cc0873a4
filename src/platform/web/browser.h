// The browser's side of an app built for the web (emscripten only): one tab at a time, the
// browser's lasting storage, the page's visibility and its frames. The page (web/index.html)
// may set hooks on its Module object: showMessage(text), showNotice(text), onFirstFrame().
// Knows nothing of the game.
#pragma once

#include <functional>
#include <string>

namespace browser {

// Asks for the lock `name` over every tab of this site (the Web Locks API), held until the page
// closes; calls `granted` once it is ours, or `refused` at once when another tab holds it, and
// then `granted` later, once that tab has closed and the lock has come to this one. A browser
// without the API grants it, and says so in the console.
void take_lock(const std::string& name, std::function<void()> granted, std::function<void()> refused);

// Makes `folder` an in-memory folder filled from the browser's lasting storage (the IndexedDB
// database `database`); calls `ready` with "" once it is, or with what went wrong.
void open_lasting_folder(const std::string& folder, const std::string& database,
                         std::function<void(const std::string& error)> ready);

// Copies every file of the lasting folder as it is now (a snapshot taken at once, so a file
// cannot change halfway) into IndexedDB, in one transaction that runs in the background. A copy
// asked for while one is under way follows it (at once when the page is hidden: it may be closing).
void save_lasting_folder();

// Calls `changed(true)` as soon as the page is hidden (another tab or app, the screen off: a
// hidden page may be killed without notice, and gets no frames), `changed(false)` when it is
// seen again.
void on_visibility(std::function<void(bool hidden)> changed);

// Runs `frame` once per display frame until it returns false; each frame's time on the main
// thread is kept for the page (Module.frameMs, the last 600).
void run_frames(std::function<bool()> frame);

// Puts a message over the page (Module.showMessage), for when the app cannot run.
void show_message(const std::string& text);
// Shows a notice the player can read and dismiss while the app runs on (Module.showNotice). A
// save that fails shows one too, once until a save works again.
void show_notice(const std::string& text);
// Why the last copy into lasting storage failed (the browser's own words, such as a
// QuotaExceededError), "" while the saves work.
std::string lasting_save_failure();

}  // namespace browser
