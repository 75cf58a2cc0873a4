// What does not depend on a renderer: decoded PNGs, SVG source text and fonts.
#include <SDL_image.h>
#ifndef BALLCLIMB_FONT_FILE
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>

#include "platform/log.h"
#include "platform/outside_file.h"
#include "platform/sdl/painter_parts.h"

namespace {

#ifndef BALLCLIMB_FONT_FILE
// Tried when fontconfig names no file, or one that font_at refuses.
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
#endif

// A font file SDL_ttf can open: a regular file (a pipe in its place would hold the game) that we
// may read.
bool font_at(const std::string& path) {
    std::string error;
    return outside::is_regular_file(path, error) && std::ifstream(path, std::ios::binary).good();
}

// Returns an empty string when no candidate passes font_at; font() takes that as having no font at
// all.
std::string find_font_file() {
#ifdef BALLCLIMB_FONT_FILE
    // A build with no fontconfig (the browser's) ships the font with its data, at this path.
    if (font_at(BALLCLIMB_FONT_FILE)) return BALLCLIMB_FONT_FILE;
    return {};
#else
    std::string found;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"))) {
        // Both substitutions have to be applied to the pattern before FcFontMatch. The match is
        // the nearest installed font, so it may be another face than the one asked for.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            // The string belongs to the match pattern, so it is copied into found before that
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                found = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    if (!found.empty() && font_at(found)) return found;
    if (font_at(kFallbackFont)) return kFallbackFont;
    return {};
#endif
}

}  // namespace

AssetStore::AssetStore(std::string assets_dir, bool ttf_ok) : assets_dir_(std::move(assets_dir)), ttf_ok_(ttf_ok) {}

// Fonts must be closed while SDL_ttf is still initialised, so the store has to go before TTF_Quit.
// Null entries are remembered failures and have nothing to free.
AssetStore::~AssetStore() {
    for (auto& [size, font] : fonts_)
        if (font) TTF_CloseFont(font);
    for (auto& [path, surface] : pngs_)
        if (surface) SDL_FreeSurface(surface);
}

std::string AssetStore::full_path(const std::string& rel) const {
    // With the directory "assets", "img/a.png" becomes "assets/img/a.png", while "/tmp/a.png"
    // stays as it is.
    if (assets_dir_.empty() || (!rel.empty() && rel.front() == '/')) return rel;
    return assets_dir_ + "/" + rel;
}

void AssetStore::report_missing(const std::string& rel, const char* why) {
    // insert tells whether the path is new, so a path is logged once, with its first reason; later
    // reasons for it are dropped.
    if (reported_.insert(rel).second) log_format("image %s: %s", full_path(rel).c_str(), why);
}

// The store keeps ownership of the surface: callers must not free it. A failure is cached as null,
// so a bad file is not read again at the next request.
SDL_Surface* AssetStore::png(const std::string& rel) {
    auto it = pngs_.find(rel);
    if (it != pngs_.end()) return it->second;
    // Read whole first, without blocking: a pipe or a device in the image's place is refused.
    std::string bytes, error;
    SDL_Surface* surface = nullptr;
    if (!outside::read_asset(full_path(rel), bytes, error)) {
        report_missing(rel, error.c_str());
    } else {
        // The stream reads straight from bytes without copying, so bytes must live until decoding
        // ends. The 1 passed to IMG_Load_RW makes it close the stream, on failure too.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
        if (!surface) report_missing(rel, IMG_GetError());
    }
    pngs_.emplace(rel, surface);
    return surface;
}

const std::string* AssetStore::svg_source(const std::string& rel) {
    auto it = svgs_.find(rel);
    if (it == svgs_.end()) {
        std::optional<std::string> text;
        std::string bytes, error;
        if (outside::read_asset(full_path(rel), bytes, error))
            text = std::move(bytes);
        else
            report_missing(rel, error.c_str());
        // An empty optional records a failed read, which keeps it apart from a path not yet asked
        // for.
        it = svgs_.emplace(rel, std::move(text)).first;
    }
    return it->second ? &*it->second : nullptr;
}

TTF_Font* AssetStore::font(int px) {
    if (!ttf_ok_) return nullptr;
    // font_file_ has three states: unset before the search, empty when no font is usable,
    // otherwise the path to open.
    if (!font_file_) {
        font_file_ = find_font_file();
        if (font_file_->empty()) log_format("no font found (DejaVu Sans Bold); text is not drawn");
    }
    if (font_file_->empty()) return nullptr;
    // Clamped before the lookup, so that all sizes past the limit share one cached font.
    px = std::clamp(px, 1, painting::kMaxFontPx);
    auto it = fonts_.find(px);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(font_file_->c_str(), px);
    if (!f) {
        log_format("cannot open font %s: %s; text is not drawn", font_file_->c_str(), TTF_GetError());
        font_file_ = std::string();  // do not retry every frame
    }
    fonts_.emplace(px, f);
    return f;
}
