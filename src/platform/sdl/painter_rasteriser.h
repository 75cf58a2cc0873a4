// The painter's rasterising thread: a scene's prepared artwork made off the frames. Internal to
// the painter (painter_cache.cpp and painter_rasteriser.cpp).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/painter_parts.h"

// A big sprite takes a tenth of a second and more to rasterise (a saw at 2400 pixels): what a
// scene prepares at its load is rasterised here, off the frames; a frame that needs one of these
// rasters before it is done waits for that one alone.
#ifndef __EMSCRIPTEN__
struct Painter::Rasteriser {
    struct Job {
        ImageKey key;
        std::string source;
    };
    struct Done {
        ImageKey key;
        SDL_Surface* argb = nullptr;
        RasterFacts facts;
    };

    // `software`: the rasters are turned by the painter itself, which wants their smooth blocks.
    explicit Rasteriser(bool software) : software(software), thread([this] { run(); }) {}
    ~Rasteriser() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
        for (Done& d : done)
            if (d.argb) SDL_FreeSurface(d.argb);
    }

    // `ahead`: for a scene still to come, rasterised once the current scene's artwork is done. A
    // raster asked for ahead and then by the current scene moves up to the current scene's turn.
    void ask(const ImageKey& key, const std::string& source, bool ahead) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (!pending.insert(key).second) {
                if (ahead) return;
                auto it = std::find_if(later.begin(), later.end(), [&](const Job& j) { return j.key == key; });
                if (it == later.end()) return;  // already in the current scene's turn, or being made
                jobs.push_back(std::move(*it));
                later.erase(it);
            } else {
                (ahead ? later : jobs).push_back({key, source});
            }
        }
        wake.notify_all();
    }
    bool is_pending(const ImageKey& key) {
        std::lock_guard<std::mutex> hold(mutex);
        return pending.count(key) > 0;
    }
    // Waits until the raster for `key` is done (a hold ends: the frame cannot go on without it).
    void wait_for(const ImageKey& key) {
        std::unique_lock<std::mutex> hold(mutex);
        release(hold);
        finished.wait(
            hold, [&] { return std::any_of(done.begin(), done.end(), [&](const Done& d) { return d.key == key; }); });
    }
    // Waits until every raster asked for is done (a hold ends).
    void wait_for_all() {
        std::unique_lock<std::mutex> hold(mutex);
        release(hold);
        finished.wait(hold, [&] { return jobs.empty() && later.empty() && !busy; });
    }
    // While held, no raster is started.
    void hold(bool held) {
        std::unique_lock<std::mutex> lock(mutex);
        if (held)
            this->held = true;
        else
            release(lock);
    }
    std::vector<Done> take() {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<Done> out;
        out.swap(done);
        for (const Done& d : out) pending.erase(d.key);
        return out;
    }

private:
    void release(std::unique_lock<std::mutex>&) {
        held = false;
        wake.notify_all();
    }
    void run() {
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            wake.wait(hold, [this] { return stop || (!held && (!jobs.empty() || !later.empty())); });
            if (stop) return;
            std::deque<Job>& from = jobs.empty() ? later : jobs;
            Job job = std::move(from.front());
            from.pop_front();
            busy = true;
            hold.unlock();
            Done d;
            d.key = job.key;
            d.argb = painting::raster_svg(job.source, std::get<1>(job.key), std::get<2>(job.key));
            if (d.argb) d.facts = painting::facts_of(d.argb, software);
            hold.lock();
            busy = false;
            done.push_back(std::move(d));
            finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<Job> jobs;   // the current scene's
    std::deque<Job> later;  // scenes still to come
    std::vector<Done> done;
    std::set<ImageKey> pending;  // asked for and not taken yet
    bool busy = false;           // a raster is being made
    bool held = false;           // no raster is started (tests)
    bool stop = false;
    const bool software;
    std::thread thread;
};
#else
struct Painter::Rasteriser {};
#endif
