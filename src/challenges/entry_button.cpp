#include "challenges/entry_button.h"

#include "challenges/challenge_table.h"
#include "shared/scenes.h"

using namespace challenges;

void button_chalenges::bind(FieldBinder& f) {
    f("challenge_true", challenge_true);
    for (const CategoryRow& c : categories) {
        f(c.entry_field, counter_[c.category - 1]);
        f(c.index_field, current_[c.category - 1]);
    }
    MenuButton::bind(f);  // click, click_l
}

void button_chalenges::on_start() {
    for (const CategoryRow& c : categories) {
        counter_[c.category - 1] = store().get_int(c.counter_key);
        current_[c.category - 1] = store().get_int(index_key(c.category));
    }
    MenuButton::on_start();  // AudioS
    // Every category is tried; the light is only ever switched on here.
    for (int c = 1; c <= category_count; ++c)
        if (met(c, current_[c - 1], counter_[c - 1])) challenge_true.set_active(true);
}

void button_chalenges::on_click() {
    load_scene(scene::challenges);  // takes effect after this hook returns
    Audio(click);
}
