// Ball skins and colour themes: the skin slots that show the ball in the skin in use, and the
// coin markers and floor sets that a colour theme selects.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/script.h"
#include "shared/facts.h"

inline constexpr int skin_count = static_cast<int>(facts::skin_choices.size());
inline constexpr int theme_count = static_cast<int>(facts::themes.size());

// The skin_count objects of a holder named ball_1, ball_2 ...; slot N shows skin N.
class SkinSlots {
public:
    void bind(FieldBinder& f) {
        for (int i = 0; i < skin_count; ++i) f("ball_" + std::to_string(i + 1), slots_[i]);
    }
    // Activates the slot numbered `skin`; any other value than 1 to skin_count shows none.
    void show(int skin) const {
        if (skin >= 1 && skin <= skin_count) slots_[skin - 1].set_active(true);
    }
    void hide(int skin) const {
        if (skin >= 1 && skin <= skin_count) slots_[skin - 1].set_active(false);
    }
    const ObjectRef& slot(int skin) const { return slots_[skin - 1]; }

private:
    std::array<ObjectRef, skin_count> slots_;
};

// The coin markers of the six themes, declared in this order by every user of the theme; the floor
// template arrays, in their declared order; and each theme's floors and coin marker (never the
// colour of its floors). Written in scenes/facts.json and read from its generated header.
using facts::coin_marker_fields;
using facts::floor_set_fields;
using facts::ThemeRow;
using facts::themes;

class CoinMarkers {
public:
    void bind(FieldBinder& f) {
        for (int i = 0; i < theme_count; ++i) f(coin_marker_fields[i], markers_[i]);
    }
    // Activates the marker of the theme; the others stay as the scene has them.
    void show(int theme) const {
        if (theme < 1 || theme > theme_count) return;
        std::string_view name = themes[theme - 1].coin_marker;
        for (int i = 0; i < theme_count; ++i)
            if (coin_marker_fields[i] == name) markers_[i].set_active(true);
    }

private:
    std::array<ObjectRef, theme_count> markers_;
};
