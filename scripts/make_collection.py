#!/usr/bin/env python3
"""Writes the ball collection's two pages under scenes/: scene 4 (skins 1 to 12, bought with
coins) and scene 6 (skins 13 on, bought with emeralds).

Each skin has a card: its picture is its selection button, with its selection marker around it,
and, for every skin but skin 1, its purchase button lying over the whole card with the price
drawn on it, bright with "TAP TO BUY" while the player can pay it, dimmed under a padlock while not.
The purchase button covers the selection button's collider even while pressed (shrunk to its
pressed scale), so an unbought skin cannot be chosen by a tap anywhere on it. Prices and class
names come from scenes/facts.json, shared with the game's code.
Run: `python3 scripts/make_collection.py [folder]` (default scenes/).
"""
from make_scenes import GOLD, MINT, background, button, write
from scene_parts import COIN_MARKERS, SKIN_CHOICES, SKIN_OFFERS, WHITE, Output, label, released_scale, sprite, ui

CELL = 320                 # distance between card centres, reference pixels
CARD = 300                 # the card behind each skin
PICTURE = 220              # the skin's picture as shown
TOUCH = 260                # the selection button's touch area as shown
PURCHASE_PRESSED = 0.4     # the purchase buttons' pressed scale (the press-feedback table)
COLUMNS = [-CELL, 0, CELL]
ROWS = [490, 170, -150, -470]
ICON, GAP = 50, 8           # the currency icon on a purchase button and the space after it
PILL, PILL_Y = (210, 64), -86  # the price pill of a purchase button, and its centre below the card's
TAG, PADLOCK, TOP_Y = (250, 60), 84, 56  # "TAP TO BUY" or the padlock, above the card's centre
DIMMED, DIMMED_ICON = "#8d93b8", "#70748c"  # a price the player cannot pay yet
ORDER_CARD, ORDER_MARKER, ORDER_SKIN, ORDER_COVER = 1, 2, 10, 20


def r4(v):
    return round(v, 4)


def card(skin, cls, x, y):
    """The objects of one skin: card, selection marker, selection button, purchase button."""
    sel = released_scale("selection buttons")
    objects = [
        ui(f"card_{skin}", anchor="center", position=[x, y], order=ORDER_CARD, sprite=sprite("panel.svg", CARD, CARD)),
        ui(f"choose_{skin}", anchor="center", position=[x, y], order=ORDER_MARKER, active=False,
           sprite=sprite("choose_ring.svg", CARD - 10, CARD - 10)),
    ]
    fields = {"choose": f"choose_{skin}", "click_L": "click"}
    if skin == 1:
        fields.update({"cashText": "cashText"})
        fields.update({f: f for f, _colour in COIN_MARKERS})
    if skin == 13:
        fields.update({"emeraldText": "emeraldText"})
    objects.append(ui(cls, anchor="center", position=[x, y], scale=sel, order=ORDER_SKIN, sound=True,
                      sprite=sprite(f"skin_{skin:02d}.svg", r4(PICTURE / sel), r4(PICTURE / sel)),
                      collider={"shape": "box", "size": [r4(TOUCH / sel), r4(TOUCH / sel)]},
                      scripts=[{"class": cls, "fields": fields}]))
    if skin in SKIN_OFFERS:
        objects.append(purchase(skin, x, y))
    return objects


def purchase(skin, x, y):
    currency, price = SKIN_OFFERS[skin]
    s = released_scale("purchase buttons")
    # Shown at rest it covers the card; shrunk by a press it still covers the skin's touch area.
    side = CARD / s
    assert side * PURCHASE_PRESSED > TOUCH, "a pressed purchase button would uncover its skin"
    cls = f"ball_{skin}_buy"
    return ui(cls, anchor="center", position=[x, y], scale=s, order=ORDER_COVER, sound=True,
              sprite=sprite("buy_cover.svg", r4(side), r4(side)),
              collider={"shape": "box", "size": [r4(side), r4(side)]},
              scripts=[{"class": cls, "fields": {"click_L": "locked", "buy": "buy"}}],
              children=[price_tag(skin, currency, price, s)])


def price_tag(skin, currency, price, s):
    """The price on a purchase button (positions in its units: reference pixels / s), in two
    looks its script `ball_<skin>_price` shows one at a time: `ready` while the skin can be bought
    now (a gold frame, "TAP TO BUY", the price bright on a green pill), `locked` while it cannot
    (a padlock, the price dimmed on a grey pill). Both lie inside the button's touch area."""
    cls = f"ball_{skin}_buy"
    icon = "icon_coin.svg" if currency == "coins" else "icon_emerald.svg"

    def px(v):
        return r4(v / s)

    def price_line(look, pill, price_colour, icon_colour=None):
        # The coin or emerald and the price, centred on the pill together (a digit is about 25 px
        # wide at this size).
        text_w = 25 * len(str(price))
        left = -(ICON + GAP + text_w) / 2
        return [
            ui(f"{cls}_{look}_pill", position=[0, px(PILL_Y)], order=ORDER_COVER + 1,
               sprite=sprite(pill, px(PILL[0]), px(PILL[1]))),
            ui(f"{cls}_{look}_icon", position=[px(left + ICON / 2), px(PILL_Y)], order=ORDER_COVER + 2,
               sprite=sprite(icon, px(ICON), px(ICON), icon_colour)),
            ui(f"{cls}_{look}_price", position=[px(left + ICON + GAP + 60), px(PILL_Y)], order=ORDER_COVER + 2,
               label=label(str(price), px(44), [px(120), px(60)], price_colour, "left")),
        ]

    ready = ui(f"{cls}_ready", active=False, children=[
        ui(f"{cls}_ready_frame", order=ORDER_COVER + 1, sprite=sprite("buy_ready.svg", px(CARD), px(CARD))),
        ui(f"{cls}_ready_tag", position=[0, px(TOP_Y)], order=ORDER_COVER + 1,
           sprite=sprite("buy_tag.svg", px(TAG[0]), px(TAG[1])), children=[
               ui(f"{cls}_ready_text", order=ORDER_COVER + 2, label=label("TAP TO BUY", px(34), [px(TAG[0] - 30), px(44)],
                                                                          GOLD))]),
    ] + price_line("ready", "price_pill_ready.svg", WHITE))
    locked = ui(f"{cls}_locked", active=False, children=[
        ui(f"{cls}_locked_padlock", position=[0, px(TOP_Y)], order=ORDER_COVER + 1,
           sprite=sprite("padlock.svg", px(PADLOCK), px(PADLOCK))),
    ] + price_line("locked", "price_pill.svg", DIMMED, DIMMED_ICON))
    return ui(f"{cls}_tag", scripts=[{"class": f"ball_{skin}_price", "fields": {
        "ready": ready["name"], "locked": locked["name"]}}], children=[ready, locked])


def cards(skins):
    out = []
    for i, (cls, skin) in enumerate(skins):
        out += card(skin, cls, COLUMNS[i % 3], ROWS[i // 3])
    return out


def page(out, index, title, skins, wallet, turn):
    write(out, index, title, [
        background(),
        button("Button_back", "button_back.svg", [140, -130], [260, 210], anchor="top_left",
               fields={"click": "click", "click_l": "click_l"}, keys=["escape"]),
        wallet,
        ui("title", anchor="top", position=[0, -250], label=label(title.upper(), 84, [900, 120], GOLD)),
    ] + cards(skins) + [turn])


def page_turn(cls, image, caption, fields):
    """The round button to the other page, with its caption (no press feedback: a click only). A
    tap on the caption turns the page too: the caption's box is the second part of the touch area."""
    caption_at, caption_box = [0, -130], [480, 70]
    return ui(cls, anchor="bottom", position=[0, 230], order=10, sound=True, sprite=sprite(image, 170, 170),
              colliders=[{"shape": "circle", "radius": 85}, {"shape": "box", "size": caption_box, "offset": caption_at}],
              scripts=[{"class": cls, "fields": fields}],
              children=[ui(f"{cls}_caption", position=caption_at, label=label(caption, 48, caption_box, "#c8c0e8"))])


def coins_page(out):
    markers = [ui(f, active=False, sprite=sprite(f"coin_{c}.svg", 96, 96)) for f, c in COIN_MARKERS]
    wallet = ui("wallet_coins", anchor="top_right", position=[-330, -130], children=markers + [
        ui("cashText", position=[170, 0], label=label("0", 64, [240, 90], GOLD, "left")),
    ])
    turn = page_turn("circle_balls", "page_emeralds.svg", "EMERALD BALLS", {"click": "click"})
    page(out, 4, "Coin balls", SKIN_CHOICES[:12], wallet, turn)


def emeralds_page(out):
    wallet = ui("wallet_emeralds", anchor="top_right", position=[-330, -130], sprite=sprite("icon_emerald.svg", 96, 96),
                children=[ui("emeraldText", position=[170, 0], label=label("0", 64, [240, 90], MINT, "left"))])
    turn = page_turn("circle_balls_challebge", "page_coins.svg", "COIN BALLS", {"click_L": "click"})
    page(out, 6, "Emerald balls", SKIN_CHOICES[12:], wallet, turn)


if __name__ == "__main__":
    out = Output.from_command_line(__file__)
    coins_page(out)
    emeralds_page(out)
