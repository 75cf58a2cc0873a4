#include "challenges/challenge_board.h"

#include <string>

#include "shared/progress_keys.h"

using namespace challenges;

void challenge_controll::bind(FieldBinder& f) {
    f("emerald", emerald);
    f("cash", cash);
    f("cashText", cashText);
    f("emeraldText", emeraldText);
    for (const CategoryRow& c : categories) f(c.board_field, counters_[c.category - 1]);
    f("color", color);
    for (const CategoryRow& c : categories) f(c.light, lights[c.category - 1]);
    for (int c = 1; c <= category_count; ++c) f("challenge" + std::to_string(c), challenge_[c - 1]);
    f("daily", daily);
    for (const CategoryRow& c : categories) f(c.cards, cards[c.category - 1]);
    coin_markers.bind(f);
}

int challenge_controll::counter(int category) const {
    return category >= 1 && category <= category_count ? counters_[category - 1] : 0;
}

void challenge_controll::read_counters() {
    for (const CategoryRow& c : categories) counters_[c.category - 1] = store().get_int(c.counter_key);
}

void challenge_controll::show_wallet() {
    emerald = store().get_int(keys::save_Emerald);
    emeraldText.set_number(emerald);
    cash = store().get_int(keys::save_Cash);
    cashText.set_number(cash);
}

// Reads the four current indices and shows the card of each; it never hides one (a claimed card
// hides itself).
void challenge_controll::show_current_cards() {
    for (int c = 1; c <= category_count; ++c) {
        challenge_[c - 1] = store().get_int(index_key(c));
        const std::vector<ObjectRef>& row = cards[c - 1];
        int i = challenge_[c - 1];
        if (i >= 0 && i < static_cast<int>(row.size())) row[i].set_active(true);
    }
}

void challenge_controll::on_start() {
    read_counters();
    daily = store().get_int(keys::daily_save);
    color = random_range(1, theme_count);
    if (daily != 1) {  // the first visit ever draws the four current challenges
        for (int c = 1; c <= category_count; ++c)
            store().set_int(index_key(c), random_range(0, challenges_per_category - 1));
        daily = 1;
        store().set_int(keys::daily_save, 1);  // no flush: the next flush carries the draw
    }
    show_current_cards();
    show_wallet();
    coin_markers.show(color);
}

void challenge_controll::on_frame() {
    show_wallet();
    show_current_cards();
    // Lights go on from the counters as last read, and off from the counters read now, so at the
    // end of a frame each is on exactly while its challenge is met.
    for (int c = 1; c <= category_count; ++c)
        if (met(c, challenge_[c - 1], counter(c))) lights[c - 1].set_active(true);
    read_counters();
    for (int c = 1; c <= category_count; ++c)
        if (!met(c, challenge_[c - 1], counter(c))) lights[c - 1].set_active(false);
}
