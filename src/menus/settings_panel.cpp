#include "menus/settings_panel.h"

#include "platform/engine.h"
#include "platform/scene/object.h"
#include "shared/progress_keys.h"

void SoundSwitch::bind(FieldBinder& f) {
    f("click", click);
    f("on", on);
    f("off", off);
    Button::bind(f);
}

void SoundSwitch::on_start() {
    Button::on_start();  // AudioS
    show();
}

bool SoundSwitch::heard() const { return sound_on(store()) && !engine().audio().muted(); }

void SoundSwitch::on_click() {
    const bool turn_on = !heard();
    store().set_int(keys::sound_off, turn_on ? 0 : 1);
    store().flush();  // a setting the player expects to find next time
    // A run started with --mute is heard from now on.
    if (turn_on) engine().audio().set_muted(false);
    Audio(click);  // heard only when the sound has just come on
    show();
}

void SoundSwitch::show() const {
    const bool now = heard();
    on.set_active(now);
    off.set_active(!now);
}

void SettingsClose::bind(FieldBinder& f) {
    f("click", click);
    f("panel", panel);
    Button::bind(f);
}

void SettingsClose::on_click() {
    Audio(click);
    panel.set_active(false);
}

namespace {
// The device rows' layout, reference pixels, as the scene places them all shown: the first row's
// centre and the distance between rows; and the box's margin under the last row.
constexpr float first_row_y = -205, row_pitch = 165, box_margin = 40;
}  // namespace

void DeviceSettings::bind(FieldBinder& f) {
    f("box", box);
    f("watch", watch);
    f("full_screen", full_screen);
    f("save", save);
    f("restore", restore);
    f("kept", kept);
    f("sound_caption", sound_caption);
}

void DeviceSettings::on_start() {
    Device& device = engine().device();
    if (device.vibrates()) sound_caption.set_text("SOUND & BUZZ");
    const bool backups = device.offers_backups(), whole_screen = device.offers_full_screen();
    const bool best = engine().playbacks().has(Playbacks::Game::best);
    watch.set_active(best);
    full_screen.set_active(whole_screen);
    save.set_active(backups);
    restore.set_active(backups);
    if (!best && !backups && !whole_screen) return;  // the panel as it is drawn in the scene

    // The rows offered, one under the other below the sound switch.
    float y = first_row_y, last = 0;
    for (const ObjectRef* row : {&watch, &full_screen, &save, &restore}) {
        GameObject* o = row->get();
        if (!o || !o->active_self()) continue;
        o->set_local_position({o->local_position().x, y, o->local_position().z});
        last = y;
        y -= row_pitch;
    }
    const float bottom = last - row_pitch / 2 - box_margin;
    // The box keeps its top and reaches down past the last row; the panel moves up by half of
    // what the box grew, so that it stays in the middle of the screen.
    GameObject* b = box.get();
    if (!b || !b->sprite) return;
    const float top = b->local_position().y + b->sprite->size.y / 2;
    const float height = top - bottom;
    const float grown = height - b->sprite->size.y;
    b->sprite->size.y = height;
    for (ShapeDef& shape : b->shapes) shape.size.y = height;
    b->set_local_position({b->local_position().x, top - height / 2, b->local_position().z});
    const Vec3 at = object().local_position();
    object().set_local_position({at.x, at.y + grown / 2, at.z});
}

void DeviceSettings::on_frame() {
    if (save.get() && save->active_self()) {
        const std::string text = kept_text(engine().device().persistence());
        if (kept.text() != text) kept.set_text(text);
    }
}

const char* DeviceSettings::kept_text(Persistence p) {
    switch (p) {
        case Persistence::granted: return "Progress kept for good";
        case Persistence::asked: return "Asking to keep progress…";
        case Persistence::refused:
        case Persistence::unknown: break;
    }
    return "Browser may clear progress";
}

void FullScreenSwitch::bind(FieldBinder& f) {
    f("click", click);
    f("on", on);
    f("off", off);
    Button::bind(f);
}

void FullScreenSwitch::on_click() {
    Audio(click);
    engine().device().set_full_screen(!engine().device().full_screen());
}

void FullScreenSwitch::frame() {
    const bool now = engine().device().full_screen();
    on.set_active(now);
    off.set_active(!now);
}

void BackupRow::bind(FieldBinder& f) {
    f("click", click);
    Button::bind(f);
}

void BackupRow::on_click() {
    Audio(click);
    Device& device = engine().device();
    if (does_ == Does::save)
        device.save_backup(ProgressStore::dump_json(settings()));
    else
        device.restore_backup();
}

void WatchBestRow::bind(FieldBinder& f) {
    f("click", click);
    Button::bind(f);
}

void WatchBestRow::on_click() {
    Audio(click);
    engine().playbacks().watch(Playbacks::Game::best, scene::main_menu);
}
