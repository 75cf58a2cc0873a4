/*
 * Serves house adverts from local files and runs each one as a small state machine. from_settings
 * checks the identifier and the creative; initialise then moves the service from idle to loading,
 * update's clock makes it ready, and show puts an advert on screen. draw and input share the
 * geometry given by set_view and the same close_shown test, so the control appears exactly when it
 * starts to react. Closing goes back to loading, never to idle, so one initialise call keeps
 * adverts coming.
 */
#include "platform/adverts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/json_fields.h"
#include "platform/log.h"
#include "platform/outside_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view game_id_key = "ad_game_id";
constexpr std::size_t game_id_digits = 7;
// The close control, in reference pixels of a 1080 x 1920 portrait screen.
constexpr float close_w = 240, close_h = 120, close_margin = 40;

// The identifier from the settings file, or "" after saying on stderr what is wrong with it.
std::string read_game_id(const std::string& file) {
    const json_fields::Where w{
        file, "", "",
        std::string("adverts are off until it holds {\"") + std::string(game_id_key) + "\": \"<7 decimal digits>\"}"};
    // w.fail leaves by throwing FieldError, which is why the lines after a failed check can use
    // the parsed value without testing it again.
    try {
        std::string text, error;
        if (!outside::read_file(file, outside::max_json_bytes, text, error)) w.fail("", "it " + error);
        std::optional<nlohmann::json> parsed = outside::parse_json(text, /*allow_comments=*/false, error);
        if (!parsed) w.fail("", "it " + error);
        const std::string key(game_id_key);
        // The object and key tests come before the indexing below: operator[] on a mutable json
        // object would add a null member for a missing key, and on a list it would throw a type
        // the catch here doesn't take.
        if (!parsed->is_object() || !parsed->contains(key)) w.fail(key, "missing");
        const nlohmann::json& v = (*parsed)[key];
        // The type is tested first because get<std::string> throws json's own exception on a
        // number: 1234567 without quotes is refused here, with a message.
        if (!v.is_string() || !valid_ad_game_id(v.get<std::string>()))
            w.fail(key, "is " + v.dump() + ", which is not a string of 7 decimal digits");
        return v.get<std::string>();
    } catch (const FieldError& e) {
        log_line(e.what());
        return {};
    }
}

}  // namespace

bool read_house_ads(const std::string& file, const std::string& assets_dir, HouseAdCreative& out,
                    std::string& message) {
    const std::string example = R"({"headline": "...", "lines": ["...", "..."], "images": ["art/....svg", ...]})";
    const json_fields::Where w{file, "", "", "it should hold " + example};
    try {
        std::string text, error;
        if (!outside::read_file(file, outside::max_json_bytes, text, error)) w.fail("", "it " + error);
        std::optional<nlohmann::json> parsed = outside::parse_json(text, /*allow_comments=*/false, error);
        if (!parsed) w.fail("", "it " + error);
        const nlohmann::json& j = *parsed;
        if (!j.is_object()) w.fail("", "is " + json_fields::kind_of(j) + ", not an object");
        // Fields are gathered in a local creative and moved to `out` only after every check, so a
        // failure leaves the caller's value as it was.
        HouseAdCreative c;
        auto some_text = [&](const nlohmann::json& v, const std::string& field, const std::string& fix) {
            std::string s = json_fields::text(v, w, field);
            if (s.empty()) w.fail(field, "is empty", fix);
            return s;
        };
        auto list = [&](const nlohmann::json& v, const std::string& field) {
            if (!v.is_array()) w.fail(field, "is " + v.dump() + ", not a list", "write it as [\"...\", ...]");
        };
        json_fields::read_fields(
            j, w, "",
            {{"headline", [&](const nlohmann::json& v,
                              const std::string& f) { c.headline = some_text(v, f, "give the advert's headline"); }},
             {"lines",
              [&](const nlohmann::json& v, const std::string& f) {
                  list(v, f);
                  // Checked before anything is added; an empty list passes here, whereas an empty
                  // list of images is refused.
                  if (v.size() > HouseAdCreative::max_lines)
                      w.fail(f, "has " + std::to_string(v.size()) + " lines",
                             "an advert has room for " + std::to_string(HouseAdCreative::max_lines));
                  for (std::size_t i = 0; i < v.size(); ++i)
                      c.lines.push_back(some_text(v[i], f + "[" + std::to_string(i) + "]", "give a text"));
              }},
             {"images", [&](const nlohmann::json& v, const std::string& f) {
                  list(v, f);
                  if (v.empty()) w.fail(f, "is empty", "name at least one image to promote");
                  for (std::size_t i = 0; i < v.size(); ++i) {
                      const std::string field = f + "[" + std::to_string(i) + "]";
                      const std::string s = some_text(v[i], field, "give a text");
                      const fs::path p(s);
                      // Two dots anywhere in the text are refused, not just as a folder name, so
                      // "art/a..b.svg" fails as "../b.svg" does.
                      if (p.is_absolute() || s.find("..") != std::string::npos)
                          w.fail(field, "\"" + s + "\" is not inside the assets folder",
                                 "give a path relative to it, such as \"art/name.svg\"");
                      if (!outside::is_regular_file((fs::path(assets_dir) / p).string(), error)) {
                          // The branch depends on the exact wording that outside::is_regular_file
                          // puts in `error`; if that wording changes, a missing file gets the
                          // general message below.
                          if (error == "does not exist")
                              w.fail(field, "no file \"" + s + "\" under " + assets_dir,
                                     "name an image that exists there");
                          w.fail(field, "\"" + s + "\" under " + assets_dir + " " + error, "put an image file there");
                      }
                      c.images.push_back(s);
                  }
              }}});
        for (const std::string key : {"headline", "lines", "images"})
            if (!j.contains(key)) w.fail(key, "is missing", "add it, as in " + example);
        out = std::move(c);
        return true;
    } catch (const FieldError& e) {
        message = e.what();
        return false;
    }
}

// Counts characters as well as checking them: "0123456" passes, "123456" and "12345 7" don't.
bool valid_ad_game_id(std::string_view id) {
    return id.size() == game_id_digits &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// supported_ is worked out from the member, since the parameter has been moved from by then. This
// relies on game_id_ being declared before supported_ in the class.
HouseAdService::HouseAdService(std::string game_id, HouseAdCreative creative)
    : game_id_(std::move(game_id)), supported_(valid_ad_game_id(game_id_)), creative_(std::move(creative)) {}

std::unique_ptr<HouseAdService> HouseAdService::from_settings(const std::string& settings_file,
                                                              const std::string& assets_dir) {
    std::string id = read_game_id(settings_file), message;
    HouseAdCreative creative;
    // With a bad identifier the creative isn't read at all, so only one problem is logged. With a
    // bad creative the empty one is passed on, and draw leaves out the parts that are empty.
    if (!id.empty() && !read_house_ads((fs::path(assets_dir) / creative_file).string(), assets_dir, creative, message))
        log_line(message + "; until then adverts show only their countdown and close control");
    return std::make_unique<HouseAdService>(std::move(id), std::move(creative));
}

// The argument is only checked for its form; it is neither stored nor compared with game_id_. The
// test mark follows the latest accepted call, even when the state is left alone.
void HouseAdService::initialise(const std::string& game_id, bool test_mode) {
    if (!supported_ || !valid_ad_game_id(game_id)) return;
    test_mode_ = test_mode;
    if (state_ != State::idle) return;  // preparing, ready or on screen already
    state_ = State::loading;
    loading_for_ = 0;
}

// When it returns false, `on_closed` is dropped without being run.
bool HouseAdService::show(std::function<void()> on_closed) {
    if (state_ != State::ready) return false;
    state_ = State::showing;
    shown_for_ = 0;
    close_pressed_ = false;
    on_closed_ = std::move(on_closed);
    // Counted before the choice below, so a promoter sees 1 for the first advert and the
    // subtraction there can't go under zero. With three images, adverts 1, 2, 3 and 4 show images
    // 0, 1, 2 and 0.
    ++shown_count_;
    if (promoter_) {
        promotion_ = promoter_(shown_count_);
    } else {
        const auto& images = creative_.images;
        promotion_ = {images.empty() ? std::string() : images[(shown_count_ - 1) % images.size()], creative_.headline,
                      creative_.lines.empty() ? std::string() : creative_.lines.front()};
    }
    return true;
}

void HouseAdService::update(double real_seconds) {
    if (real_seconds < 0) real_seconds = 0;
    if (state_ == State::loading) {
        loading_for_ += real_seconds;
        // The small tolerance lets a sum of frame times that rounds to just under 1.5 still count
        // as complete.
        if (loading_for_ + 1e-9 >= load_seconds) state_ = State::ready;
    } else if (state_ == State::showing) {
        shown_for_ += real_seconds;
    }
}

// The state is reset and the callback moved out before it runs, so it sees a service already
// preparing the next advert, and a callback stored during the call isn't wiped. A show from inside
// it returns false, as nothing is ready yet.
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
    // At 0 s shown this gives 5, at exactly 1 s it gives 4, at 4.2 s it gives 1. The tolerance
    // matches close_shown's, so 0 never appears before the control does.
    return static_cast<int>(std::ceil(countdown_seconds - shown_for_ - 1e-9));
}

void HouseAdService::set_view(float x, float y, float w, float h) {
    view_x_ = x;
    view_y_ = y;
    // A size of zero or less becomes 1, which keeps unit() above zero.
    view_w_ = w > 0 ? w : 1;
    view_h_ = h > 0 ? h : 1;
}

// In a 1080 x 1920 view at the origin the centre is x = 1080 - (40 + 120) = 920, y = 40 + 60 =
// 100; at half that size it is 460, 50.
float HouseAdService::close_x() const { return view_x_ + view_w_ - (close_margin + close_w / 2) * unit(); }
float HouseAdService::close_y() const { return view_y_ + (close_margin + close_h / 2) * unit(); }

bool HouseAdService::over_close(float x, float y) const {
    return std::fabs(x - close_x()) <= close_w / 2 * unit() && std::fabs(y - close_y()) <= close_h / 2 * unit();
}

void HouseAdService::draw(DrawList& list) const {
    if (!showing()) return;
    // The scale comes from the width alone, so the fixed heights below assume a view of 1080 x
    // 1920 proportions.
    const float u = unit(), cx = view_x_ + view_w_ / 2;
    auto text = [&](std::string s, float y, float px, Colour c) {
        DrawItem d;
        d.kind = DrawItem::Kind::text;
        d.text = std::move(s);
        d.cx = cx;
        d.cy = view_y_ + y * u;
        d.w = view_w_ - 2 * text_margin * u;
        d.h = px * 1.5f * u;
        d.font_px = px * u;
        d.colour = c;
        list.items.push_back(std::move(d));
    };
    // Goes in first because the list is drawn back to front; anything added before it would be
    // covered.
    DrawItem backdrop;
    backdrop.kind = DrawItem::Kind::rect;
    backdrop.cx = cx;
    backdrop.cy = view_y_ + view_h_ / 2;
    backdrop.w = view_w_;
    backdrop.h = view_h_;
    backdrop.colour = {27, 21, 48, 255};
    list.items.push_back(backdrop);

    const Colour white{255, 255, 255, 255}, soft{200, 190, 235, 255}, gold{255, 214, 90, 255};
    if (!promotion_.headline.empty()) text(promotion_.headline, 420, 76, gold);
    if (const std::string& image = promoted_image(); !image.empty()) {
        DrawItem picture;
        picture.kind = DrawItem::Kind::image;
        picture.image = image;
        picture.cx = cx;
        picture.cy = view_y_ + 960 * u;
        picture.w = picture.h = 560 * u;
        list.items.push_back(std::move(picture));
    }
    // The first line below the image stands out; the creative's further lines are smaller and softer.
    if (!promotion_.line.empty()) text(promotion_.line, 1400, 56, white);
    for (std::size_t i = 1; i < creative_.lines.size(); ++i)
        text(creative_.lines[i], 1400 + 90 * static_cast<float>(i), 44, soft);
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
        // Added before the caption so that "Close" lies on top of it.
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
    // A press begun during the countdown is dropped here, so lifting that finger later closes
    // nothing.
    if (!close_shown()) return;  // the countdown runs first, whatever the player does
    switch (e.kind) {
        case K::pointer_down:
            if (over_close(e.x, e.y)) {
                close_pressed_ = true;
                close_finger_ = e.finger;
            }
            break;
        case K::pointer_up:
            // A tap must start and end on the control with the same finger; sliding off before
            // lifting cancels it. A second finger pressed on the control takes over from the
            // first.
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
