// The log's bound: the write-ahead log is folded into the file (a checkpoint, which syncs the
// disk: an fdatasync, milliseconds on a phone's flash) on a thread of the store's own, through a
// connection of its own, so that no frame waits for it.
//
// After a flush that leaves the log holding half of StoreOptions::log_pages_before_checkpoint
// pages, the store asks this thread for a passive fold, which never holds up the game thread's
// writes; once the whole log is copied, the next write starts it again from its beginning, so it
// stays as small as what the game writes between two folds. Only when the thread has fallen a
// whole bound behind, or a full disk needs the space back, does the game thread fold the log
// and cut it to nothing itself, so that on a nearly full disk the log never takes the last free
// space. A headless run (fold_on_a_thread false) folds on the game thread, once the log holds
// its bound. The browser build has no threads, and its file system syncs nothing: it folds the
// log after every flush.
#pragma once

#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace store_detail {

class LogFolder {
public:
    LogFolder(std::string file, std::string vfs) : file_(std::move(file)), vfs_(std::move(vfs)) {}
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // Asks for a fold; returns at once. The thread starts at the first fold asked for.
    void ask();
    // Waits until no fold is asked for or running (before the game thread folds the log itself).
    void wait_idle();

private:
    void run();

    const std::string file_, vfs_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    bool wanted_ = false, folding_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace store_detail
#endif
