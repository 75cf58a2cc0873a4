// Adverts: the four operations the game calls on an advert service, the host's side of showing
// one (its own clock, its picture, its close control), and the house-ad provider that serves our
// own promotions on any machine, with no network.
//
// The game polls ready() and asks for show(); it never waits on the service. A phone build
// replaces HouseAdService with a wrapper around an advert network's SDK: such a wrapper draws
// nothing itself (the SDK covers the screen) and only reports showing() until the SDK says the
// advert has gone.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/host_events.h"
#include "platform/scene/draw_list.h"

class AdService {
public:
    virtual ~AdService() = default;

    // ---- what the game calls ----
    // True when adverts can be shown on this device.
    virtual bool supported() const = 0;
    // The app's game identifier, as the game's settings give it: what initialise wants.
    virtual const std::string& game_id() const = 0;
    // Starts preparing an advert in the background. Calling it again while one is being
    // prepared, is ready or is on screen changes nothing.
    virtual void initialise(const std::string& game_id, bool test_mode) = 0;
    // True when an advert can be shown at once (the default placement).
    virtual bool ready() const = 0;
    // Shows the advert over the game (the default placement). When none is ready: false, and
    // nothing happens. Otherwise `on_closed` runs exactly once when the advert has gone, however
    // it ended (watched, closed, failed to play), on the game thread between two frames.
    virtual bool show(std::function<void()> on_closed = {}) = 0;

    // ---- what the host calls ----
    // Real seconds since the last call: the advert's own clock (preparing, the countdown).
    virtual void update(double real_seconds) = 0;
    // From a successful show until the advert has gone. The host holds the game meanwhile.
    virtual bool showing() const = 0;
    // The letterboxed game area in window pixels, where the advert lays itself out.
    virtual void set_view(float x, float y, float w, float h) = 0;
    // Appends the advert's full-screen picture to `list`, back to front.
    virtual void draw(DrawList& list) const = 0;
    // Fingers and keys while the advert is shown (the host gives the game none of them).
    virtual void input(const HostEvent& e) = 0;
};

// What a house advert shows: a picture from the game's artwork and two lines of text.
struct HousePromotion {
    std::string image;  // relative to the assets folder
    std::string headline, line;
};
// Chooses the promotion of the n-th advert shown (counting from 1); the game supplies it, since
// only the game knows what is worth promoting to this player.
using HousePromoter = std::function<HousePromotion(std::size_t n)>;

// True for an advert game identifier of the form the networks hand out: 7 decimal digits.
bool valid_ad_game_id(std::string_view id);

// What our own adverts show, from the game's data (assets/house_ads.json): a headline, one image
// per advert in turn (paths relative to the assets folder) and up to `max_lines` lines below it.
struct HouseAdCreative {
    static constexpr std::size_t max_lines = 3;
    std::string headline;
    std::vector<std::string> lines;
    std::vector<std::string> images;
};

// Reads and checks a creative file: a JSON object with "headline" (text), "lines" (texts) and
// "images" (files under `assets_dir`); keys starting with "//" are comments. False, with a
// message naming the file, the field and how to fix it, when anything is wrong.
bool read_house_ads(const std::string& file, const std::string& assets_dir, HouseAdCreative& out, std::string& message);

// Our own adverts: each one shows the game's creative, promoting its images in turn; a
// promoter, when the game sets one, chooses each advert's image, headline and first line
// instead (the creative's further lines stay below them). initialise prepares one in `load_seconds`; show puts it on
// screen with a countdown of `countdown_seconds`, after which a close control appears (a tap on it, or Back, closes the
// advert); the next one starts preparing when it closes.
class HouseAdService final : public AdService {
public:
    static constexpr double load_seconds = 1.5;
    static constexpr double countdown_seconds = 5.0;
    // Reference pixels (of a 1080-wide view) kept clear at each side of the advert's texts: a
    // longer text is drawn smaller to fit between them.
    static constexpr float text_margin = 90;
    // The creative's file in the assets folder.
    static constexpr const char* creative_file = "house_ads.json";

    // `game_id` as the settings give it; anything but 7 decimal digits leaves the service
    // unsupported.
    HouseAdService(std::string game_id, HouseAdCreative creative);
    // Reads the game identifier from the game's settings file (a JSON object whose
    // "ad_game_id" is a string of 7 decimal digits) and, when it is good, the creative from
    // `assets_dir`. A missing file or a missing or malformed value leaves the service
    // unsupported; a bad creative leaves the adverts plain (the countdown and the close control
    // only). Either says so in one line on stderr.
    static std::unique_ptr<HouseAdService> from_settings(const std::string& settings_file,
                                                         const std::string& assets_dir);

    bool supported() const override { return supported_; }
    const std::string& game_id() const override { return game_id_; }
    void initialise(const std::string& game_id, bool test_mode) override;
    bool ready() const override { return state_ == State::ready; }
    bool show(std::function<void()> on_closed = {}) override;
    void set_promoter(HousePromoter promoter) { promoter_ = std::move(promoter); }

    void update(double real_seconds) override;
    bool showing() const override { return state_ == State::showing; }
    void set_view(float x, float y, float w, float h) override;
    void draw(DrawList& list) const override;
    void input(const HostEvent& e) override;

    // What is on screen. The countdown shows whole seconds left, rounded up; 0 once the close
    // control is there.
    int seconds_left() const;
    bool close_shown() const { return showing() && shown_for_ + 1e-9 >= countdown_seconds; }
    const HouseAdCreative& creative() const { return creative_; }
    // What the advert on screen (or the last one) promotes; an empty image before the first.
    const HousePromotion& promotion() const { return promotion_; }
    const std::string& promoted_image() const { return promotion_.image; }
    // Centre of the close control, window pixels.
    float close_x() const;
    float close_y() const;
    std::size_t shown_count() const { return shown_count_; }

private:
    enum class State { idle, loading, ready, showing };
    void close();
    float unit() const { return view_w_ / 1080.0f; }  // window pixels per reference pixel
    bool over_close(float x, float y) const;

    std::string game_id_;
    bool supported_ = false, test_mode_ = false;
    State state_ = State::idle;
    double loading_for_ = 0, shown_for_ = 0;
    std::function<void()> on_closed_;
    HouseAdCreative creative_;
    HousePromoter promoter_;
    HousePromotion promotion_;
    std::size_t shown_count_ = 0;
    float view_x_ = 0, view_y_ = 0, view_w_ = 1080, view_h_ = 1920;
    long long close_finger_ = 0;
    bool close_pressed_ = false;
};
