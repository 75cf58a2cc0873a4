#include "platform/adverts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/json.h"

#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view game_id_key = "ad_game_id";
constexpr std::size_t game_id_digits = 7;
// The close control, in reference pixels of a 1080 x 1920 portrait screen.
constexpr float close_w = 240, close_h = 120, close_margin = 40;

// The skin artwork of the game, in file-name order.
std::vector<std::string> skin_artwork(const std::string& assets_dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(assets_dir) / "art", ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.rfind("skin_", 0) == 0 && e.path().extension() == ".svg")
            found.push_back("art/" + name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The identifier from the settings file, or "" after saying on stderr what is wrong with it.
std::string read_game_id(const std::string& file) {
    const std::string fix =
        std::string("; adverts are off until it holds {\"") + std::string(game_id_key) + "\": \"<7 decimal digits>\"}";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        log_line(file + ": cannot be read" + fix);
        return {};
    }
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(ss.str());
    } catch (const nlohmann::json::parse_error& e) {
        log_line(file + ": not valid JSON (" + e.what() + ")" + fix);
        return {};
    }
    if (!j.is_object() || !j.contains(game_id_key)) {
        log_line(file + ": no \"" + std::string(game_id_key) + "\"" + fix);
        return {};
    }
    const nlohmann::json& v = j[std::string(game_id_key)];
    if (!v.is_string() || !valid_ad_game_id(v.get<std::string>())) {
        log_line(file + ": \"" + std::string(game_id_key) + "\" is " + v.dump() +
                 ", which is not a string of 7 decimal digits" + fix);
        return {};
    }
    return v.get<std::string>();
}

}  // namespace

bool valid_ad_game_id(std::string_view id) {
    return id.size() == game_id_digits &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HouseAdService::HouseAdService(std::string game_id, std::string assets_dir)
    : game_id_(std::move(game_id)), supported_(valid_ad_game_id(game_id_)), skins_(skin_artwork(assets_dir)) {}

std::unique_ptr<HouseAdService> HouseAdService::from_settings(const std::string& settings_file,
                                                              const std::string& assets_dir) {
    return std::make_unique<HouseAdService>(read_game_id(settings_file), assets_dir);
}

void HouseAdService::initialise(const std::string& game_id, bool test_mode) {
    if (!supported_ || !valid_ad_game_id(game_id)) return;
    test_mode_ = test_mode;
    if (state_ != State::idle) return;  // preparing, ready or on screen already
    state_ = State::loading;
    loading_for_ = 0;
}

bool HouseAdService::show(std::function<void()> on_closed) {
    if (state_ != State::ready) return false;
    state_ = State::showing;
    shown_for_ = 0;
    close_pressed_ = false;
    on_closed_ = std::move(on_closed);
    ++shown_count_;
    if (promoter_) {
        promotion_ = promoter_(shown_count_);
    } else {
        promotion_ = {skins_.empty() ? std::string() : skins_[(shown_count_ - 1) % skins_.size()],
                      "A new ball is waiting", "Unlock it in the ball collection"};
    }
    return true;
}

void HouseAdService::update(double real_seconds) {
    if (real_seconds < 0) real_seconds = 0;
    if (state_ == State::loading) {
        loading_for_ += real_seconds;
        if (loading_for_ + 1e-9 >= load_seconds) state_ = State::ready;
    } else if (state_ == State::showing) {
        shown_for_ += real_seconds;
    }
}

void HouseAdService::close() {
    state_ = State::loading;  // the next advert starts preparing at once
    loading_for_ = 0;
    close_pressed_ = false;
    auto done = std::move(on_closed_);
    on_closed_ = {};
    if (done) done();
}

int HouseAdService::seconds_left() const {
    if (!showing() || close_shown()) return 0;
    return static_cast<int>(std::ceil(countdown_seconds - shown_for_ - 1e-9));
}

void HouseAdService::set_view(float x, float y, float w, float h) {
    view_x_ = x;
    view_y_ = y;
    view_w_ = w > 0 ? w : 1;
    view_h_ = h > 0 ? h : 1;
}

float HouseAdService::close_x() const { return view_x_ + view_w_ - (close_margin + close_w / 2) * unit(); }
float HouseAdService::close_y() const { return view_y_ + (close_margin + close_h / 2) * unit(); }

bool HouseAdService::over_close(float x, float y) const {
    return std::fabs(x - close_x()) <= close_w / 2 * unit() && std::fabs(y - close_y()) <= close_h / 2 * unit();
}

void HouseAdService::draw(DrawList& list) const {
    if (!showing()) return;
    const float u = unit(), cx = view_x_ + view_w_ / 2;
    auto text = [&](std::string s, float y, float px, Colour c) {
        DrawItem d;
        d.kind = DrawItem::Kind::text;
        d.text = std::move(s);
        d.cx = cx;
        d.cy = view_y_ + y * u;
        d.w = view_w_;
        d.h = px * 1.5f * u;
        d.font_px = px * u;
        d.colour = c;
        list.items.push_back(std::move(d));
    };
    DrawItem backdrop;
    backdrop.kind = DrawItem::Kind::rect;
    backdrop.cx = cx;
    backdrop.cy = view_y_ + view_h_ / 2;
    backdrop.w = view_w_;
    backdrop.h = view_h_;
    backdrop.colour = {27, 21, 48, 255};
    list.items.push_back(backdrop);

    const Colour white{255, 255, 255, 255}, soft{200, 190, 235, 255}, gold{255, 214, 90, 255};
    text(promotion_.headline, 420, 84, gold);
    if (const std::string& image = promoted_image(); !image.empty()) {
        DrawItem ball;
        ball.kind = DrawItem::Kind::image;
        ball.image = image;
        ball.cx = cx;
        ball.cy = view_y_ + 960 * u;
        ball.w = ball.h = 560 * u;
        list.items.push_back(std::move(ball));
    }
    text(promotion_.line, 1400, 56, white);
    text("Collect coins and emeralds as you climb", 1490, 44, soft);
    if (test_mode_) text("test advert", 1820, 36, soft);

    // The close control's place: the countdown first, then the control itself.
    auto at_close = [&](DrawItem d) {
        d.cx = close_x();
        d.cy = close_y();
        d.w = close_w * u;
        d.h = close_h * u;
        list.items.push_back(std::move(d));
    };
    DrawItem caption;
    caption.kind = DrawItem::Kind::text;
    if (close_shown()) {
        DrawItem button;
        button.kind = DrawItem::Kind::rect;
        button.colour = {255, 255, 255, 60};
        at_close(button);
        caption.text = "Close";
        caption.font_px = 52 * u;
        caption.colour = white;
    } else {
        caption.text = std::to_string(seconds_left());
        caption.font_px = 64 * u;
        caption.colour = soft;
    }
    at_close(std::move(caption));
}

void HouseAdService::input(const HostEvent& e) {
    using K = HostEvent::Kind;
    if (!close_shown()) return;  // the countdown runs first, whatever the player does
    switch (e.kind) {
        case K::pointer_down:
            if (over_close(e.x, e.y)) {
                close_pressed_ = true;
                close_finger_ = e.finger;
            }
            break;
        case K::pointer_up:
            if (close_pressed_ && e.finger == close_finger_) {
                close_pressed_ = false;
                if (over_close(e.x, e.y)) close();
            }
            break;
        case K::key_down:
            if (e.key == "escape") close();  // Back closes an advert once it may be closed
            break;
        default: break;
    }
}
