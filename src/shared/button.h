// The base of every button: press feedback from its row of the feedback table, and the release
// clip that row names. A class adds its own click (and, where it has one, release) work.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shared/game_script.h"
#include "shared/press_feedback.h"

class Button : public GameScript {
public:
    // The row of the class, or for a member of a family, the family's (feedback::selection_buttons ...).
    explicit Button(std::string_view row_name) : row_(feedback::row(row_name)) {}

    const FeedbackRow& feedback_row() const { return row_; }

    // The release clip's field, when the row names one; a class with more fields binds this
    // among its own.
    void bind(FieldBinder& f) override {
        if (!row_.release_sound.empty()) f(row_.release_sound, release_clip_);
    }
    // Every sounding button fetches its own sound player when it starts.
    void on_start() override { AudioS = own_sound_player(); }
    void on_press() final {
        object().set_local_scale(row_.scales.pressed);
        held_since_ = object().times_live();
    }
    void on_release() final {
        held_since_.reset();
        object().set_local_scale(row_.scales.released);
        released();
        if (!row_.release_sound.empty()) Audio(release_clip_);
    }

    // A button hidden while held gets no release: when it is live again, it shows released.
    void on_frame() final {
        if (held_since_ && *held_since_ != object().times_live()) {
            held_since_.reset();
            object().set_local_scale(row_.scales.released);
        }
        frame();
    }

protected:
    // The class's own frame work, after the press feedback's.
    virtual void frame() {}
    // The class's own release work: after the scale change, before the release clip.
    virtual void released() {}

private:
    const FeedbackRow& row_;
    Clip release_clip_;
    std::optional<std::uint64_t> held_since_;  // the object's live count at the press, while held
};

// The menu buttons that play `click` on a click besides their release clip `click_l`: the play,
// settings and back buttons and the entries to the collection and the challenge board.
class MenuButton : public Button {
public:
    using Button::Button;
    Clip click;
    void bind(FieldBinder& f) override {
        f("click", click);
        Button::bind(f);  // click_l
    }
};
