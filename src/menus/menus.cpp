/*
 * Fills the script registry with the menus' types, each under its own key; arguments after the key
 * go to the constructor, so one type can serve two keys.
 */
#include "menus/menus.h"

#include "menus/main_menu.h"
#include "menus/navigation.h"
#include "menus/settings_panel.h"
#include "platform/script_registry.h"

void register_menus(ScriptRegistry& r) {
    // The key decides the wait and the scene that follows: eClick leads to loading, loading to the
    // main menu.
    r.add<LaunchWait>("eClick", LaunchStep{startup_seconds, scene::loading});
    r.add<LaunchWait>("loading", LaunchStep{loading_seconds, scene::main_menu});
    r.add<Button_play>("Button_play");
    r.add<Button_settings>("Button_settings");
    r.add<Button_back>("Button_back");
    r.add<circle_balls>("circle_balls");
    r.add<circle_balls_challebge>("circle_balls_challebge");
    r.add<main_menu_controll>("main_menu_controll");
    r.add<SoundSwitch>("SoundSwitch");
    r.add<SettingsClose>("SettingsClose");
    r.add<SettingsShade>("SettingsShade");
    r.add<DeviceSettings>("DeviceSettings");
    r.add<FullScreenSwitch>("FullScreenSwitch");
    r.add<WatchBestRow>("WatchBestRow");
    // The second string becomes the Button's own name.
    r.add<BackupRow>("BackupSave", "BackupSave", BackupRow::Does::save);
    r.add<BackupRow>("BackupRestore", "BackupRestore", BackupRow::Does::restore);
}
