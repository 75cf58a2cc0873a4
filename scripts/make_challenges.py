#!/usr/bin/env python3
"""Writes the challenge board (scene 5) under scenes/.

Four rows, one per challenge category; each row holds the six cards of its category stacked in
one place (the board shows the current one), and a completion light behind them that glows and
says "TAP TO CLAIM" while the current challenge is met. Each card says what it asks, how far the
player is (a label its script keeps up to date) and what it pays. The wallet sits at the top,
the back button, the advert tile and the ad-tile spawner along the bottom.

The challenge table comes from scenes/facts.json, shared with the game's code. Run it again after
an edit: `python3 scripts/make_challenges.py [folder]` (default scenes/).
"""
from make_scenes import GOLD, MINT, background, button
from scene_parts import CHALLENGE_CATEGORIES, CHALLENGES, COIN_MARKERS, Output, ad_tiles, label, sprite, ui

SOFT = "#c8c0e8"
BOARD = 5
ROW_Y = {1: 430, 2: 130, 3: -170, 4: -470}  # centre of each category's row, from the screen's centre
CARD = (960, 240)
TRACK, TRACK_LEFT, TRACK_Y = (420, 30), -240, -45  # the progress track of challenge_card.svg
BADGE, BADGE_AT = (260, 64), [330, 84]  # "TAP TO CLAIM": clear of the goal, inside the card's touch area
ICON = {"points": "icon_points.svg", "coins": "icon_coin.svg", "games": "icon_games.svg", "levels": "icon_levels.svg"}
GOAL = {"points": "SCORE {} IN A GAME", "coins": "COLLECT {} COINS", "games": "PLAY {} GAMES",
        "levels": "PASS {} LEVELS"}
COIN_FIELDS = [field for field, _colour in COIN_MARKERS]


def card(cls, name, threshold, reward):
    """One card: its artwork, goal, progress and reward, and the six coin markers it draws among."""
    coins = [ui(f"{cls}_coin_{colour}", active=False, position=[392, 5], order=12,
                sprite=sprite(f"coin_{colour}.svg", 84, 84)) for _field, colour in COIN_MARKERS]
    return ui(cls, active=False, order=10, sound=True,
              sprite=sprite("challenge_card.svg", *CARD), collider={"shape": "box", "size": list(CARD)},
              scripts=[{"class": cls, "fields": {
                  "challenge": cls, "coins": [c["name"] for c in coins], "locked": "locked",
                  "progressText": f"{cls}_progress", "progressBar": f"{cls}_bar"}}],
              children=[
                  ui(f"{cls}_icon", position=[-356, 5], order=11, sprite=sprite(ICON[name], 130, 130)),
                  ui(f"{cls}_goal", position=[-30, 40], order=11,
                     label=label(GOAL[name].format(threshold), 50, [440, 70])),
                  # The fill of the progress track (drawn in the card's art): the card's script
                  # stretches the bar from the track's left end to the share of the goal met.
                  ui(f"{cls}_bar", position=[TRACK_LEFT, TRACK_Y], children=[
                      ui(f"{cls}_bar_fill", position=[TRACK[0] / 2, 0], order=11,
                         sprite=sprite("progress_fill.svg", *TRACK))]),
                  ui(f"{cls}_progress", position=[-30, TRACK_Y], order=11,
                     label=label(f"0 / {threshold}", 40, [400, 50])),
                  ui(f"{cls}_reward", position=[282, 5], order=12, label=label(f"+{reward}", 64, [150, 80], GOLD)),
              ] + coins)


def rows():
    objects, cards, lights = [], {}, {}
    for category, name, cards_field, light in CHALLENGE_CATEGORIES:
        members = sorted((c for c in CHALLENGES if c[1] == category), key=lambda c: c[2])
        assert [c[2] for c in members] == list(range(6)), f"category {category} needs challenge indices 0 to 5"
        # The light sits behind the cards, so its glow frames the card; the badge is drawn over
        # the card's top right corner, wholly inside the card, where a tap on it claims.
        objects.append(ui(light, anchor="center", position=[0, ROW_Y[category]], active=False, order=5,
                          sprite=sprite("challenge_glow.svg", 1000, 280), children=[
                              ui(f"{light}_badge", position=BADGE_AT, order=20,
                                 sprite=sprite("claim_badge.svg", *BADGE), children=[
                                     ui(f"{light}_badge_text", position=[0, 3], order=21,
                                        label=label("TAP TO CLAIM", 30, [BADGE[0] - 24, 48], "#5a2d00"))])]))
        objects.append(ui(f"{name}_row", anchor="center", position=[0, ROW_Y[category]],
                          children=[card(cls, name, threshold, reward) for cls, _c, _i, threshold, reward in members]))
        cards[cards_field] = [c[0] for c in members]
        lights[light] = light
    return objects, cards, lights


def board(out):
    markers = [ui(f, active=False, sprite=sprite(f"coin_{c}.svg", 96, 96)) for f, c in COIN_MARKERS]
    row_objects, cards, lights = rows()
    fields = {"cashText": "cashText", "emeraldText": "emeraldText"}
    fields.update(lights)
    fields.update(cards)
    fields.update({f: f for f in COIN_FIELDS})
    objects = [
        background(),
        ui("wallet_coins", anchor="top_left", position=[90, -90], children=markers + [
            ui("cashText", position=[170, 0], label=label("0", 64, [240, 90], GOLD, "left")),
        ]),
        ui("wallet_emeralds", anchor="top_right", position=[-330, -90], sprite=sprite("icon_emerald.svg", 96, 96),
           children=[ui("emeraldText", position=[170, 0], label=label("0", 64, [240, 90], MINT, "left"))]),
        ui("title", anchor="top", position=[0, -250], label=label("CHALLENGES", 96, [900, 130], GOLD)),
        ui("subtitle", anchor="top", position=[0, -345], label=label("meet a goal, tap its card", 44, [900, 60], SOFT)),
        ui("challenge_controll", anchor="center", scripts=[{"class": "challenge_controll", "fields": fields}]),
    ] + row_objects + [
        button("Button_back", "button_back.svg", [-340, 180], [260, 195], anchor="bottom",
               fields={"click": "click", "click_l": "click_l"}, keys=["escape"]),
    ] + ad_tiles("bottom", ad_at=[0, 180], spawn_at=[340, 180])
    out.write(f"scene_{BOARD}.json", {"scene": BOARD, "title": "challenge board", "background": "#1b1530",
                                      "objects": objects})


if __name__ == "__main__":
    board(Output.from_command_line(__file__))
