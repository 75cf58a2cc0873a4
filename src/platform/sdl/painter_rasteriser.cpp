// Preparing a scene's artwork: asked of the rasterising thread (made a few a frame in the browser
// build, which has no thread), and taken into the cache once made.
#include <memory>
#include <utility>

#include "platform/sdl/painter_rasteriser.h"

void Painter::take_finished_rasters() {
#ifndef __EMSCRIPTEN__
    if (!rasteriser_) return;
    for (Rasteriser::Done& d : rasteriser_->take()) {
        when_made_.erase(d.key);
        if (!d.argb) {
            assets_.report_missing(std::get<0>(d.key), "cannot be rasterised");
            continue;
        }
        if (images_.count(d.key)) {  // made meanwhile
            SDL_FreeSurface(d.argb);
            continue;
        }
        if (Cached* c = adopt(d.key, d.argb, std::move(d.facts))) c->prepared = true;
    }
#endif
}

void Painter::prepare(const DrawList& sprites, ArtworkWanted wanted) {
    // The scenes take turns (menu, game, menu): what one prepared stays for its next visit, until
    // the window changes size and every size with it.
    if (sprites.window_w != prepared_w_ || sprites.window_h != prepared_h_) {
        for (auto& [key, c] : images_) c.prepared = false;
        turned_.clear();
        prepared_w_ = sprites.window_w;
        prepared_h_ = sprites.window_h;
#ifdef __EMSCRIPTEN__
        ahead_.clear();  // sizes for the old window
#endif
    }
    const bool ahead = wanted == ArtworkWanted::later;
    for (const DrawItem& item : sprites.items) {
        if (item.kind != DrawItem::Kind::image || item.w <= 0 || item.h <= 0) continue;
        const ImageKey key = key_of(item.image, item.w, item.h);
        if (item.angle_deg != 0) turned_.insert(key);
        auto it = images_.find(key);
#ifndef __EMSCRIPTEN__
        const bool svg = std::get<1>(key) > 0;
        if (it == images_.end() && svg) {
            if (const std::string* source = assets_.svg_source(item.image)) {
                if (!rasteriser_) rasteriser_ = std::make_unique<Rasteriser>(software_);
                if (!rasteriser_->is_pending(key)) ++rasters_made_;
                rasteriser_->ask(key, *source, ahead);
                if (wanted == ArtworkWanted::when_made) when_made_.insert(key);
            }
            continue;
        }
#endif
        // Made here and now: not for a scene still to come, which would cost this frame; the
        // browser build makes those a few a frame (rasterise_ahead).
        if (ahead && it == images_.end()) {
#ifdef __EMSCRIPTEN__
            ahead_.push_back(key);
#endif
            continue;
        }
        Cached* c = it != images_.end() ? &it->second : make_image(key);
        if (c) {
            c->prepared = true;
            c->last_used = frame_;
        }
    }
}

// Whether a frame leaves the raster out for now: it was prepared to be shown once made, and it
// is not made yet.
bool Painter::shown_when_made(const ImageKey& key) {
#ifndef __EMSCRIPTEN__
    return when_made_.count(key) && rasteriser_ && rasteriser_->is_pending(key);
#else
    (void)key;
    return false;
#endif
}

bool Painter::rasterise_ahead(double budget_ms) {
#ifdef __EMSCRIPTEN__
    const Uint64 start = SDL_GetPerformanceCounter();
    const double ticks_per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000;
    bool made = false;
    while (!ahead_.empty()) {
        if (made && static_cast<double>(SDL_GetPerformanceCounter() - start) >= budget_ms * ticks_per_ms) break;
        const ImageKey key = std::move(ahead_.front());
        ahead_.pop_front();
        if (images_.count(key)) continue;  // its scene came first and made it
        made = true;
        if (Cached* c = make_image(key)) {
            c->prepared = true;
            c->last_used = frame_;
        }
    }
    return !ahead_.empty();
#else
    (void)budget_ms;
    return false;
#endif
}

void Painter::hold_rasterising(bool held) {
#ifndef __EMSCRIPTEN__
    if (!rasteriser_ && !held) return;
    if (!rasteriser_) rasteriser_ = std::make_unique<Rasteriser>(software_);
    rasteriser_->hold(held);
#else
    (void)held;
#endif
}

void Painter::finish_rasterising() {
#ifndef __EMSCRIPTEN__
    if (rasteriser_) rasteriser_->wait_for_all();
#endif
}
