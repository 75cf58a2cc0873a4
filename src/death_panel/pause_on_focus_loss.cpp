#include "death_panel/pause_on_focus_loss.h"

#include "death_panel/pause_menu.h"
#include "platform/engine.h"

bool pause_on_focus_loss(Engine& engine) {
    Scene* scene = engine.scene();
    // A playback plays on as it was recorded: a pause of its own would part it from the recording.
    if (!scene || engine.playbacks().watching()) return false;
    Button_pause* pause = nullptr;
    scene->for_each_object([&](GameObject& o) {
        if (pause || o.destroyed() || !o.active_in_hierarchy()) return;
        if (auto* b = o.script<Button_pause>(); b && b->started()) pause = b;
    });
    if (!pause || pause->menu_open()) return false;
    pause->on_release();
    return true;
}
