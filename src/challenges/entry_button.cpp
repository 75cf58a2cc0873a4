#include "challenges/entry_button.h"

#include "challenges/challenge_table.h"
#include "shared/progress_keys.h"
#include "shared/scenes.h"

using namespace challenges;

void button_chalenges::bind(FieldBinder& f) {
    f("challenge_true", challenge_true);
    f("score", score);
    f("floor1", floor1);
    f("floor2", floor2);
    f("floor3", floor3);
    f("floor4", floor4);
    f("cash", cash);
    f("game", game);
    f("levels", levels);
    MenuButton::bind(f);  // click, click_l
}

void button_chalenges::on_start() {
    levels = store().get_int(keys::levels);
    score = store().get_int(keys::score1);
    cash = store().get_int(keys::cash1);
    game = store().get_int(keys::game);
    floor1 = store().get_int(index_key(1));
    floor2 = store().get_int(index_key(2));
    floor3 = store().get_int(index_key(3));
    floor4 = store().get_int(index_key(4));
    MenuButton::on_start();  // AudioS
    const int counter[] = {score, cash, game, levels};
    const int current[] = {floor1, floor2, floor3, floor4};
    // Every category is tried; the light is only ever switched on here.
    for (int c = 1; c <= category_count; ++c)
        if (met(c, current[c - 1], counter[c - 1])) challenge_true.set_active(true);
}

void button_chalenges::on_click() {
    load_scene(scene::challenges);  // takes effect after this hook returns
    Audio(click);
}
