#!/usr/bin/env python3
"""Writes the menu scenes (0 start-up, 1 loading, 2 main menu) under scenes/.

The scenes are data; this script only saves typing the repetitive parts (the skin slots, six coin
markers). Edit it and run it again: `python3 scripts/make_scenes.py [folder]` (default scenes/).
The coin markers and the buttons' scales come from scenes/facts.json, shared with the game's code.
UI positions are reference pixels (1080 x 1920 portrait), y up, relative to the object's anchor.
"""
from scene_parts import COIN_MARKERS, SKINS, WHITE, Output, ad_tiles, label, released_scale, sprite, ui

GOLD = "#ffd54a"
MINT = "#7cf2b0"
COIN_FIELDS = [field for field, _colour in COIN_MARKERS]


def background():
    return ui("background", anchor="center", order=-100, sprite=sprite("background.svg", 1400, 2800))


def write(out, index, title, objects, bg="#1b1530"):
    out.write(f"scene_{index}.json", {"scene": index, "title": title, "background": bg, "objects": objects})


def button(cls, image, pos, size, anchor="center", fields=None, order=10, children=None, keys=None):
    """A tappable UI object named after its script class, at rest at its released scale; `keys`
    click it too."""
    o = ui(cls, anchor=anchor, position=pos, scale=released_scale(cls), order=order, sound=True,
           sprite=sprite(image, *size), collider={"shape": "box", "size": list(size)},
           scripts=[{"class": cls, "fields": fields or {}}])
    if children:
        o["children"] = children
    if keys:
        o["keys"] = keys
    return o


def startup(out):
    write(out, 0, "start-up", [
        background(),
        ui("splash", anchor="center", position=[0, 120], sprite=sprite("splash.svg", 760, 760)),
        ui("title", anchor="center", position=[0, -420], label=label("BALLCLIMB", 130, [1000, 180], GOLD)),
        ui("eClick", anchor="bottom", position=[0, 200], scripts=[{"class": "eClick"}],
           label=label("kick it up, keep it alive", 48, [1000, 80], "#c8c0e8")),
    ])


def loading(out):
    write(out, 1, "loading", [
        background(),
        ui("loading", anchor="center", position=[0, 80], scripts=[{"class": "loading"}],
           sprite=sprite("loading_ball.svg", 260, 260, spin=-360)),
        ui("loading_text", anchor="center", position=[0, -200], label=label("Loading…", 72, [800, 120])),
    ])


def main_menu(out):
    skins = [ui(f"ball_{n}", active=False, sprite=sprite(f"skin_{n:02d}.svg", 380, 380)) for n in SKINS]
    # The coin marker is the coin icon of the wallet, in the colour of the visit's theme.
    markers = [ui(f, active=False, position=[0, 0], sprite=sprite(f"coin_{c}.svg", 96, 96))
               for f, c in COIN_MARKERS]
    fields = {
        "cashText": "cashText", "emeraldText": "emeraldText",
        "scoreText": "scoreText", "maxScoreText": "maxScoreText",
        "cash": 0,
    }
    fields.update({f: f for f in COIN_FIELDS})
    fields.update({f"ball_{n}": f"ball_{n}" for n in SKINS})
    write(out, 2, "main menu", [
        background(),
        ui("wallet_coins", anchor="top_left", position=[90, -90], children=markers + [
            # White, as the coin beside it takes the colour of the theme's coins.
            ui("cashText", position=[170, 0], label=label("0", 64, [240, 90], WHITE, "left")),
        ]),
        ui("wallet_emeralds", anchor="top_right", position=[-330, -90], sprite=sprite("icon_emerald.svg", 96, 96),
           children=[ui("emeraldText", position=[170, 0], label=label("0", 64, [240, 90], MINT, "left"))]),
        ui("logo", anchor="top", position=[0, -300], sprite=sprite("logo.svg", 600, 300)),
        ui("scores", anchor="center", position=[0, 330], children=[
            ui("last_caption", position=[-220, 60], label=label("LAST", 44, [360, 60], "#c8c0e8")),
            ui("scoreText", position=[-220, -20], label=label("0", 96, [360, 120])),
            ui("best_caption", position=[220, 60], label=label("BEST", 44, [360, 60], "#c8c0e8")),
            ui("maxScoreText", position=[220, -20], label=label("0", 96, [360, 120], GOLD)),
        ]),
        ui("menu_ball", anchor="center", position=[0, -60], children=skins),
        ui("main_menu_controll", anchor="center", scripts=[{"class": "main_menu_controll", "fields": fields}]),
        # Enter and Space start a game too, on a keyboard as on a desktop browser.
        dict(button("Button_play", "button_play.svg", [0, -480], [260, 260],
                    fields={"click": "click", "click_l": "click_l"}), keys=["return", "space"]),
        button("Button_settings", "button_settings.svg", [-340, 170], [150, 150], anchor="bottom",
               fields={"click": "click", "click_l": "click_l", "panel": "settings_panel"}),
        # The way to the challenge board; its light says that a reward is waiting there.
        button("button_chalenges", "button_challenges.svg", [340, 170], [150, 150], anchor="bottom",
               fields={"click": "click", "click_l": "click_l", "challenge_true": "challenge_true"},
               children=[ui("challenge_true", active=False, position=[43, 43], order=11,
                            sprite=sprite("offer_light.svg", 64, 64))]),
        # Below the play button, between the settings and the challenges; its offer light, a badge
        # on its corner, starts off.
        button("Buttons_ball", "button_collection.svg", [0, 170], [160, 160], anchor="bottom",
               fields={"lightB": "lightB", "click": "click", "click_l": "click_l"},
               children=[ui("lightB", active=False, position=[45, 45], order=11, sprite=sprite("offer_light.svg", 70, 70))]),
    ] + ad_tiles("center", ad_at=[-350, -480], spawn_at=[350, -480]) + [settings_panel()])


def settings_panel():
    """The gear's panel, hidden until the gear is clicked: the sound switch and a close button on a
    small panel, over a shade that takes every touch around it and closes the panel at a tap. The
    panel itself takes the taps between its buttons, so that they close nothing.

    Under the sound switch stand the row that plays the best game kept back (shown only where one
    is kept) and the rows of what the device offers (full screen, a backup saved and one restored,
    with a line on whether the storage keeps the progress for good), hidden: the panel's
    DeviceSettings shows those there are, grows the box to hold them and lifts the panel to stay
    centred (a desktop with no best game kept has the small panel). They are written where they
    stand when all of them show; the save row's second line is the storage's."""
    def look(name, image, text, text_x, colour):
        return ui(name, position=[200, 0], order=53, sprite=sprite(image, 240, 120),
                  children=[ui(f"{name}_text", position=[text_x, 0], order=54, label=label(text, 44, [110, 70], colour))])
    switch = button("SoundSwitch", "settings_row.svg", [0, -40], [700, 170], order=52,
                    fields={"click": "click", "on": "switch_on", "off": "switch_off"}, children=[
                        ui("sound_caption", position=[-150, 0], order=53, label=label("SOUND", 64, [340, 100], WHITE, "left")),
                        look("switch_on", "switch_on.svg", "ON", -50, "#0e5c31"),
                        look("switch_off", "switch_off.svg", "OFF", 50, "#1a1e36"),
                    ])
    # Back (Escape) closes the panel too, as it leaves the pause menu in a game; so do Enter and
    # Space, which would otherwise start a game behind it.
    close = button("SettingsClose", "button_close.svg", [350, 250], [130, 130], order=53,
                   fields={"click": "click", "panel": "settings_panel"})
    close["keys"] = ["escape", "return", "space"]

    # The device's rows: the first at y -205, one every 165 (as DeviceSettings lays them out).
    def row(cls, y, fields=None, children=None):
        o = button(cls, "settings_row.svg", [0, y], [700, 150], order=52,
                   fields={"click": "click", **(fields or {})}, children=children)
        o["active"] = False
        return o
    watch = row("WatchBestRow", -205, children=[
        ui("watch_best_caption", order=53, label=label("WATCH YOUR BEST RUN", 52, [620, 100], GOLD)),
    ])
    full_screen = row("FullScreenSwitch", -370, {"on": "full_screen_on", "off": "full_screen_off"}, [
        ui("full_screen_caption", position=[-150, 0], order=53, label=label("FULL SCREEN", 56, [340, 100], WHITE, "left")),
        look("full_screen_on", "switch_on.svg", "ON", -50, "#0e5c31"),
        look("full_screen_off", "switch_off.svg", "OFF", 50, "#1a1e36"),
    ])
    # The save row says under its caption whether the device's storage keeps the progress for good.
    save = row("BackupSave", -535, children=[
        ui("backup_save_caption", position=[0, 25], order=53, label=label("SAVE A BACKUP", 52, [620, 70])),
        ui("settings_kept", position=[0, -38], order=53, label=label("Browser may clear progress", 36, [620, 50], "#c8c0e8")),
    ])
    restore = row("BackupRestore", -700, children=[
        ui("backup_restore_caption", order=53, label=label("RESTORE A BACKUP", 56, [620, 100])),
    ])
    layout = ui("settings_layout", scripts=[{"class": "DeviceSettings", "fields": {
        "box": "settings_box", "watch": "WatchBestRow", "full_screen": "FullScreenSwitch", "save": "BackupSave",
        "restore": "BackupRestore", "kept": "settings_kept", "sound_caption": "sound_caption"}}], children=[
        ui("settings_box", order=51, sprite=sprite("settings_panel.svg", 820, 620), collider={"shape": "box", "size": [820, 620]}),
        ui("settings_title", position=[0, 210], order=52, label=label("SETTINGS", 88, [600, 120], GOLD)),
        switch, close, watch, full_screen, save, restore,
    ])
    return ui("settings_panel", anchor="center", active=False, children=[
        # The whole view of the tallest phone (9:21), centred on the screen.
        ui("settings_shade", order=50, sprite=sprite("shade.svg", 1100, 2540),
           collider={"shape": "box", "size": [1100, 2540]},
           scripts=[{"class": "SettingsShade", "fields": {"panel": "settings_panel"}}]),
        layout,
    ])


if __name__ == "__main__":
    out = Output.from_command_line(__file__)
    startup(out)
    loading(out)
    main_menu(out)
