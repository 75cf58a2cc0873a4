"""The small pieces every scene writer uses: UI objects, sprites, labels, the shared facts and
writing scene files.

A generator is a script scripts/make_<what>.py that builds its files' data and writes each one
through an Output:

    out = Output.from_command_line(__file__)       # folder: the first argument, default scenes/
    out.write("scene_4.json", {"scene": 4, ...})   # relative to that folder

scripts/check-scenes runs every scripts/make_*.py into a temporary folder and compares the result
with scenes/, so nothing else needs to know about a new generator.
"""
import argparse
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCENES = ROOT / "scenes"
FACTS_FILE = SCENES / "facts.json"

WHITE = "#ffffff"

# ---- facts shared with the game's code -----------------------------------------------------------


def _load_facts():
    shown = FACTS_FILE.relative_to(ROOT)
    try:
        text = FACTS_FILE.read_text(encoding="utf-8")
    except OSError as e:
        raise SystemExit(f"{shown}: cannot read the shared facts ({e.strerror}); it belongs in the repository")
    try:
        return json.loads(text)
    except ValueError as e:
        raise SystemExit(f"{shown}: not valid JSON ({e}); fix it there (git diff {shown} shows what changed)")


FACTS = _load_facts()


def fact(name):
    """One entry of scenes/facts.json; a missing one stops the generator with a clear message."""
    if name not in FACTS:
        raise SystemExit(f"{FACTS_FILE.relative_to(ROOT)}: no fact \"{name}\"; add it there")
    return FACTS[name]


FLOOR_SPACING = fact("floor_spacing")
RESPAWN_DEPTH = fact("respawn_depth")
COLUMN_HALF_WIDTH = fact("column_half_width")
# Where a respawn may put the ball: the margins of its room (see scenes/facts.json).
RESPAWN_ROOM = fact("respawn_room")
RESPAWN_PRICE = fact("respawn_price")
ADVERT_REWARD = fact("advert_reward")
# (class name, target x, depth below the record) of each chasing saw.
SAWS = [(s["class"], s["x"], s["below"]) for s in fact("saws")]
# The coin markers in their declared order: (field name, coin colour).
COIN_MARKERS = [(m["field"], m["colour"]) for m in fact("coin_markers")]
_MARKER_COLOUR = dict(COIN_MARKERS)
# Themes 1 to 6: (colour of the floors, floor template array, colour of the coin marker shown).
THEMES = [(t["colour"], t["floors"], _MARKER_COLOUR[t["coin_marker"]]) for t in fact("themes")]
_RELEASED = {r["class"]: r["released"] for r in fact("press_feedback")}
# The challenge categories in order 1 to 4: (category, name, card array field, completion light).
CHALLENGE_CATEGORIES = [(c["category"], c["name"], c["cards"], c["light"]) for c in fact("challenge_categories")]
# Every challenge card: (class, category, challenge index, threshold, reward in coins).
CHALLENGES = [(c["class"], c["category"], c["index"], c["threshold"], c["reward"]) for c in fact("challenges")]
# The skin selection buttons: (class name, skin).
SKIN_CHOICES = [(c["class"], c["skin"]) for c in fact("skin_choices")]
# The skin numbers, 1 to the number of selection buttons; skin slot ball_N shows skin N.
SKINS = range(1, len(SKIN_CHOICES) + 1)
# The skins for sale: skin -> (currency, price), currency "coins" or "emeralds".
SKIN_OFFERS = {o["skin"]: (o["currency"], o["price"]) for o in fact("skin_offers")}


def released_scale(cls):
    """The scale a button of class (or family) `cls` has at rest: a number when x and y agree."""
    if cls not in _RELEASED:
        raise SystemExit(f"{FACTS_FILE.relative_to(ROOT)}: no released scale for \"{cls}\"; "
                         "add its row to \"press_feedback\"")
    x, y = _RELEASED[cls]
    return x if x == y else [x, y]


# ---- objects -------------------------------------------------------------------------------------


def ui(name, **kw):
    """An object of the UI layer (reference pixels of a 1080 x 1920 portrait screen, y up)."""
    o = {"name": name, "layer": "ui"}
    o.update(kw)
    return o


def sprite(image, w, h, colour=None, spin=None):
    s = {"image": f"art/{image}", "size": [round(w, 4), round(h, 4)]}
    if colour:
        s["colour"] = colour
    if spin:
        s["spin"] = spin
    return s


def label(text, size, box, colour=WHITE, align="center"):
    return {"text": text, "size": size, "box": box, "colour": colour, "align": align}


# ---- advert tiles --------------------------------------------------------------------------------

# The house tiles the spawner chooses among, by their place in its `adds` array: the skin each
# promotes and its caption. The spawner never shows the first; it is there to keep the places.
HOUSE_TILES = [(14, "EMERALD"), (6, "GALAXY"), (19, "EARTH"), (23, "DIAMOND")]


def ad_tiles(anchor, ad_at, spawn_at, order=10):
    """The advert tile `ad_30` (an advert for coins) and the spawner `adds_spawn` with its four
    house tiles, at the given positions of one anchor. Both tiles are about 175 reference pixels
    square at rest."""
    # Until the advert service has an advert ready the tile is dimmed, a spinner over its screen:
    # a tap does nothing then.
    waiting = ui("ad_30_waiting", order=order + 2, sprite=sprite("ad_tile_dim.svg", 400, 400), children=[
        ui("ad_30_spinner", position=[0, 50], order=order + 3, sprite=sprite("spinner.svg", 150, 150, spin=-360))])
    ad = ui("ad_30", anchor=anchor, position=ad_at, scale=released_scale("ad_30"), order=order, sound=True,
            sprite=sprite("ad_tile.svg", 400, 400), collider={"shape": "box", "size": [400, 400]},
            scripts=[{"class": "ad_30", "fields": {"click": "ad_reward", "waiting": "ad_30_waiting"}}],
            children=[ui("ad_30_reward", position=[0, -107], order=order + 1,
                         label=label(f"+{ADVERT_REWARD}", 96, [280, 90], "#ffd54a")), waiting])
    tiles = []
    for place, (skin, caption) in enumerate(HOUSE_TILES):
        name = f"house_tile_{place}"
        tiles.append(ui(name, active=False, scale=released_scale("adds_button"), order=order,
                        sprite=sprite("house_tile.svg", 320, 320), collider={"shape": "box", "size": [320, 320]},
                        scripts=[{"class": "adds_button"}], children=[
                            ui(f"{name}_skin", position=[0, 40], order=order + 1,
                               sprite=sprite(f"skin_{skin:02d}.svg", 160, 160)),
                            ui(f"{name}_caption", position=[0, -93], order=order + 1,
                               label=label(caption, 48, [230, 60])),
                        ]))
    spawner = ui("adds_spawn", anchor=anchor, position=spawn_at,
                 scripts=[{"class": "adds_spawn", "fields": {"adds": [t["name"] for t in tiles]}}], children=tiles)
    return [ad, spawner]


# ---- writing -------------------------------------------------------------------------------------

LINE_WIDTH = 110


def _plain(v):
    return not isinstance(v, (dict, list))


def _flat_list(v):
    return isinstance(v, list) and all(_plain(x) for x in v)


def _one_line(value):
    """value on one line, or None when it holds more than plain values and arrays of them."""
    if _plain(value):
        return json.dumps(value, ensure_ascii=False)
    if _flat_list(value):
        return "[" + ", ".join(json.dumps(v, ensure_ascii=False) for v in value) + "]"
    if isinstance(value, dict) and all(_plain(v) or _flat_list(v) for v in value.values()):
        return "{" + ", ".join(f"{json.dumps(k, ensure_ascii=False)}: {_one_line(v)}" for k, v in value.items()) + "}"
    return None


def to_json(value, indent=0, lead=0):
    """Indented JSON, two spaces a level, keys in the order the script gave them. An array of plain
    values, or an object of plain values and such arrays, stays on one line when it fits in
    LINE_WIDTH (`lead`: the characters before it on its line); anything else gets a line an item."""
    flat = _one_line(value)
    if flat is not None and (lead + len(flat) <= LINE_WIDTH or _plain(value)):
        return flat
    pad = "  " * indent
    inner = "  " * (indent + 1)
    if isinstance(value, dict):
        items = []
        for k, v in value.items():
            head = f"{inner}{json.dumps(k, ensure_ascii=False)}: "
            items.append(head + to_json(v, indent + 1, len(head)))
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    return "[\n" + ",\n".join(inner + to_json(v, indent + 1, len(inner)) for v in value) + "\n" + pad + "]"


class Output:
    """Where a generator writes its files; every file starts with a marker naming the generator."""

    def __init__(self, script, folder=SCENES):
        self.script = pathlib.Path(script).resolve()
        self.folder = pathlib.Path(folder)
        self.written = []

    @classmethod
    def from_command_line(cls, script):
        name = pathlib.Path(script).name
        p = argparse.ArgumentParser(prog=name, description=f"Writes scene files ({name}).")
        p.add_argument("folder", nargs="?", default=str(SCENES),
                       help="the folder to write into, as scenes/ (default: the repository's scenes/)")
        return cls(script, p.parse_args().folder)

    def marker(self):
        try:
            shown = self.script.relative_to(ROOT)
        except ValueError:
            shown = self.script
        return f"written by {shown}; edit the script and run it again"

    def write(self, relative, data):
        """Writes data (a dict) to folder/relative with the marker as its first key."""
        path = self.folder / relative
        if "//" in data:
            raise ValueError(f"{relative}: the key \"//\" is kept for the marker; name comments \"// what\"")
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(to_json({"//": self.marker(), **data}) + "\n", encoding="utf-8")
        self.written.append(path)
        try:
            print("wrote", path.relative_to(ROOT))
        except ValueError:
            print("wrote", path)
