#!/usr/bin/env python3
"""Checks that what a player sees of a button is where a tap reaches it, in every scene.

A touchable thing is a UI object with a collider; its touch area is its colliders, and its drawn
parts are its own sprite and label and those of its children (to any depth) that have no collider
of their own. Four rules, each tried on the scene as laid out on the reference screen (the widest
the game fills) and on the tallest phone's (the anchors at the top and the bottom move apart):

- inside: every drawn part of a touchable thing lies inside its touch area, so that a tap on any
  of it reaches the thing;
- stolen: where a drawn part of a touchable thing lies under the touch area of another one that
  takes the touch there (the engine gives a tap to the higher order, then the later object), the
  other one is drawn over it there: a tap lands on what the player sees on top;
- loose: a drawn part that belongs to no touchable thing (a badge, a glow, a caption) but is drawn
  over part of a touchable thing lies wholly inside that thing's touch area, or it would be half a
  button. One drawn over all of the thing is a backdrop, not a part of it, and is let be;
- offscreen: every drawn part of a touchable thing, and every label, lies inside the screen, so
  that no button and no text is cut by the screen's edge; a shade over all of the screen (one that
  closes a panel when the player taps beside it) is let be.

A touchable thing that draws nothing of its own (each half of the game's screen) has no drawn
parts: what its children draw is loose, and anything may be drawn over it. Every object is taken
as it can be shown, whatever its "active" says in the data (a panel that starts hidden is checked
as it will be seen), but siblings with the same touch area are a stack of which one shows at a
time (the cards of a challenge row, the house tiles), and the panels of APART never show
together; neither is checked against the other. A sprite's drawn part is its box, or the disc
inside it when a circle of its touch area is centred on it (round buttons have round art); a
label's is its text as the game's font draws it (DejaVu Sans Bold, shrunk to its box when wider),
placed by its alignment.

Run: `python3 scripts/touch_areas.py [scene.json ...]` (default every scenes/scene_*.json);
scripts/check-scenes runs it. Exit status 1 and one line per fault when a rule fails.
The layout here (the reference screen, the tallest phone, anchors, scales, colliders) repeats the
engine's; tests/platform/touch_layout_test.cpp fails when the two place a touch area differently.
"""
import json
import math
import pathlib
import re
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCENES = ROOT / "scenes"
FONT_FILES = [pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
              pathlib.Path("/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf")]

REFERENCE_W, REFERENCE_H = 1080.0, 1920.0
# The game area's shapes (width / height): the reference, which is also the widest the game fills
# (a wider window has bars at its sides), and the tallest phone.
ASPECTS = [("reference", REFERENCE_W / REFERENCE_H), ("tallest", 9 / 21)]
# Objects of a scene that are never shown at the same time, so that neither is checked against
# the other (an object stands for its children too): the scene file, why, and the two groups.
APART = [
    ("scene_3.json", "the pause button is hidden from the saw contact that ends a game until a respawn, "
     "so the pause menu never opens over the death panel",
     {"pause_background", "button_continued", "button_restart", "button_quit"},
     {"dead_background", "hearth", "respawn", "respawn_1", "no_thanks"}),
]
# The narrowest phone the game is made for is 320 points wide, so a reference pixel is at least
# 320 / 1080 of a point there; a thumb wants a button FINGER points a side at least.
SMALLEST_PHONE_POINTS, FINGER = 320, 48
SLACK = 0.5  # reference pixels a drawn part may pass its touch area by (rounding)
GRID = 9     # points a side, sampled over a drawn part


# ---- the font ------------------------------------------------------------------------------------

class Font:
    """The advance widths and line height of a TrueType font, read from its tables."""

    def __init__(self, path):
        data = path.read_bytes()
        count = struct.unpack(">H", data[4:6])[0]
        tables = {}
        for i in range(count):
            tag, _sum, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag.decode("latin-1")] = (offset, length)
        head = tables["head"][0]
        self.units = struct.unpack(">H", data[head + 18:head + 20])[0]
        hhea = tables["hhea"][0]
        ascender, descender, gap = struct.unpack(">hhh", data[hhea + 4:hhea + 10])
        self.line = (ascender - descender) / self.units
        metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
        hmtx = tables["hmtx"][0]
        self.advances = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(metrics)]
        self.glyphs = self._cmap(data, tables["cmap"][0])

    @staticmethod
    def _cmap(data, cmap):
        """Character -> glyph, from the (3, 1) format 4 subtable: every character a label holds."""
        count = struct.unpack(">H", data[cmap + 2:cmap + 4])[0]
        for i in range(count):
            platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
            at = cmap + offset
            if (platform, encoding) != (3, 1) or struct.unpack(">H", data[at:at + 2])[0] != 4:
                continue
            segments = struct.unpack(">H", data[at + 6:at + 8])[0] // 2
            ends = struct.unpack(f">{segments}H", data[at + 14:at + 14 + 2 * segments])
            base = at + 16 + 2 * segments
            starts = struct.unpack(f">{segments}H", data[base:base + 2 * segments])
            deltas = struct.unpack(f">{segments}h", data[base + 2 * segments:base + 4 * segments])
            ranges_at = base + 4 * segments
            ranges = struct.unpack(f">{segments}H", data[ranges_at:ranges_at + 2 * segments])
            glyphs = {}
            for s in range(segments):
                for c in range(starts[s], min(ends[s], 0xFFFE) + 1):
                    if ranges[s] == 0:
                        g = (c + deltas[s]) & 0xFFFF
                    else:
                        p = ranges_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                        g = struct.unpack(">H", data[p:p + 2])[0]
                        g = (g + deltas[s]) & 0xFFFF if g else 0
                    if g:
                        glyphs[c] = g
            return glyphs
        raise ValueError("no Unicode character map")

    def width(self, text, px):
        total = 0
        for ch in text:
            g = self.glyphs.get(ord(ch), 0)
            total += self.advances[min(g, len(self.advances) - 1)]
        return total * px / self.units

    def height(self, px):
        return self.line * px


_FONT = None


def font():
    global _FONT
    if _FONT is None:
        for path in FONT_FILES:
            if path.is_file():
                _FONT = Font(path)
                break
        else:
            raise SystemExit("touch_areas: the game's font (DejaVu Sans Bold) is not installed: "
                             "scripts/setup installs fonts-dejavu-core")
    return _FONT


# ---- the scene, laid out -------------------------------------------------------------------------

class Shape:
    """A collider on the screen: a box (centre, half sizes) or a circle (centre, radius)."""

    def __init__(self, kind, cx, cy, hw, hh):
        self.kind, self.cx, self.cy, self.hw, self.hh = kind, cx, cy, hw, hh

    def holds(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        if self.kind == "circle":
            return math.hypot(dx, dy) <= self.hw
        return abs(dx) <= self.hw and abs(dy) <= self.hh


class Part:
    """A drawn part: a box on the screen, its place in the drawing order, and what it is."""

    def __init__(self, obj, what, cx, cy, hw, hh, rank):
        self.obj, self.what, self.rank = obj, what, rank
        self.cx, self.cy, self.hw, self.hh = cx, cy, hw, hh
        self.round = False  # the disc inside the box (a sprite in a round touch area)

    def points(self):
        """Points spread over the part, its edges SLACK inside (rounding), those of the disc when round."""
        out = []
        hw, hh = max(self.hw - SLACK, 0), max(self.hh - SLACK, 0)
        for i in range(GRID):
            for j in range(GRID):
                u, v = 2 * i / (GRID - 1) - 1, 2 * j / (GRID - 1) - 1
                if self.round:
                    r = math.hypot(u, v)
                    if r > 1:
                        u, v = u / r, v / r
                out.append((self.cx + u * hw, self.cy + v * hh))
        return out

    def contains(self, other):
        return (abs(other.cx - self.cx) + other.hw <= self.hw + SLACK
                and abs(other.cy - self.cy) + other.hh <= self.hh + SLACK)

    def overlaps(self, other):
        return abs(self.cx - other.cx) < self.hw + other.hw and abs(self.cy - other.cy) < self.hh + other.hh

    def holds(self, x, y):
        return abs(x - self.cx) <= self.hw and abs(y - self.cy) <= self.hh

    def name(self):
        return f"{self.obj.name}'s {self.what}"


class Node:
    """One object of the scene data, placed on the screen (reference pixels, y up, centre 0)."""

    def __init__(self, data, parent, seq, screen):
        self.data, self.parent, self.seq = data, parent, seq
        self.name = data["name"]
        self.ui = data.get("layer") == "ui"
        self.order = data.get("order", 0)
        s = data.get("scale", 1)
        sx, sy = (s, s) if isinstance(s, (int, float)) else (s[0], s[1])
        if data.get("angle", 0):
            raise ValueError(f"{self.name}: a turned UI object, which this check does not lay out")
        px, py = (data.get("position") or [0, 0])[:2]
        if parent is None or not parent.ui:
            ax, ay = anchor_point(data.get("anchor", "center"), screen)
            self.x, self.y, self.sx, self.sy = ax + px, ay + py, sx, sy
        else:
            self.x = parent.x + parent.sx * px
            self.y = parent.y + parent.sy * py
            self.sx, self.sy = parent.sx * sx, parent.sy * sy
        self.children = []
        self.shapes = [self._shape(c) for c in colliders(data)]
        # What the node's drawn parts belong to: itself when it is touchable and draws, or its
        # parent's; nothing below a touchable area that draws nothing of its own.
        if self.shapes:
            self.owner = self if "sprite" in data or "label" in data else None
        else:
            self.owner = parent.owner if parent else None

    def _shape(self, c):
        ox, oy = c.get("offset", [0, 0])
        cx, cy = self.x + self.sx * ox, self.y + self.sy * oy
        if c["shape"] == "circle":
            if abs(abs(self.sx) - abs(self.sy)) > 1e-6:
                raise ValueError(f"{self.name}: a circle collider scaled unevenly")
            r = c.get("radius", 0.5) * abs(self.sx)
            return Shape("circle", cx, cy, r, r)
        if c["shape"] == "box" and not c.get("angle", 0):
            w, h = c.get("size", [1, 1])
            return Shape("box", cx, cy, abs(w * self.sx) / 2, abs(h * self.sy) / 2)
        raise ValueError(f"{self.name}: a {c['shape']} collider (turned or a polygon) in the UI, "
                         "which this check does not lay out")

    def parts(self):
        out = []
        if "sprite" in self.data:
            w, h = self.data["sprite"]["size"]
            out.append(Part(self, "sprite " + self.data["sprite"]["image"], self.x, self.y,
                            abs(w * self.sx) / 2, abs(h * self.sy) / 2, (self.order, 2 * self.seq)))
        label = self.data.get("label")
        if label and label.get("text"):
            px = abs(label.get("size", 48) * self.sy)
            box_w, _box_h = label.get("box", [400, 80])
            box_w = abs(box_w * self.sx)
            tw, th = font().width(label["text"], px), font().height(px)
            if box_w > 0 and tw > box_w:  # too wide for its box: shrunk to fit, as the game does
                th *= box_w / tw
                tw = box_w
            cx = self.x
            align = label.get("align", "center")
            if align == "left":
                cx = self.x - box_w / 2 + tw / 2
            elif align == "right":
                cx = self.x + box_w / 2 - tw / 2
            out.append(Part(self, f"label \"{label['text']}\"", cx, self.y, tw / 2, th / 2,
                            (self.order, 2 * self.seq + 1)))
        return out


def colliders(data):
    out = list(data.get("colliders", []))
    if "collider" in data:
        out.insert(0, data["collider"])
    return out


def anchor_point(anchor, screen):
    half_w, half_h = screen
    x = {"left": -half_w, "right": half_w}
    y = {"top": half_h, "bottom": -half_h}
    parts = anchor.split("_")
    return (sum(x.get(p, 0) for p in parts), sum(y.get(p, 0) for p in parts))


def screen_of(aspect):
    """Half the game area in reference pixels: the UI is scaled to fit 1080 x 1920 inside it."""
    if aspect >= REFERENCE_W / REFERENCE_H:
        return (REFERENCE_H * aspect / 2, REFERENCE_H / 2)
    return (REFERENCE_W / 2, REFERENCE_W / aspect / 2)


def lay_out(scene, screen):
    nodes = []

    def visit(data, parent):
        n = Node(data, parent, len(nodes), screen)
        nodes.append(n)
        for c in data.get("children", []):
            n.children.append(visit(c, n))
        return n

    for o in scene.get("objects", []):
        visit(o, None)
    return nodes


# ---- the rules -----------------------------------------------------------------------------------

def faults(scene, file_name=""):
    """The rules' faults in one scene's data (a dict), as lines; [] when it passes. `file_name`
    (as "scene_3.json") names the scene in the lines and picks its rows of APART."""
    found = []
    where = f"{file_name}: " if file_name else ""
    apart = [(a, b) for f, _why, a, b in APART if f == file_name]
    seen = set()  # a fault found on one screen is not told again for another
    for aspect_name, aspect in ASPECTS:
        for f in _faults_on(scene, screen_of(aspect), apart):
            key = re.sub(r"\(-?\d+, -?\d+\)", "", f)
            if key in seen:
                continue
            seen.add(key)
            found.append(where + f + ("" if aspect_name == "reference" else f" (on the {aspect_name} screen)"))
    return found


def _faults_on(scene, screen, apart):
    nodes = [n for n in lay_out(scene, screen) if n.ui]

    def names(n):
        out = set()
        while n is not None:
            out.add(n.name)
            n = n.parent
        return out

    def shown_together(a, b):
        na, nb = names(a), names(b)
        return not any((na & x and nb & y) or (na & y and nb & x) for x, y in apart)

    touchables = [n for n in nodes if n.shapes]
    parts_of = {id(t): [] for t in touchables}
    loose = []
    out = []
    half_w, half_h = screen
    for n in nodes:
        for p in n.parts():
            beyond = abs(p.cx) + p.hw > half_w + SLACK or abs(p.cy) + p.hh > half_h + SLACK
            shade = p.hw - abs(p.cx) >= half_w and p.hh - abs(p.cy) >= half_h  # over all of the screen
            if beyond and not shade and (n.owner is not None or p.what.startswith("label")):
                corner = (p.cx + math.copysign(p.hw, p.cx), p.cy + math.copysign(p.hh, p.cy))
                out.append(f"offscreen: {p.name()} reaches beyond the screen (its corner at {fmt(corner)})")
            if n.owner is None:
                loose.append(p)
            else:
                p.round = p.what.startswith("sprite") and any(
                    s.kind == "circle" and math.hypot(s.cx - p.cx, s.cy - p.cy) < SLACK for s in n.owner.shapes)
                parts_of[id(n.owner)].append(p)

    def touched(t, x, y):
        return any(s.holds(x, y) for s in t.shapes)

    def stacked(a, b):
        """Siblings with the same touch area: a stack of which the scene shows one at a time."""
        return a.parent is b.parent and [vars(x) for x in a.shapes] == [vars(x) for x in b.shapes]

    def taker(x, y, shown):
        """The touchable thing a tap at (x, y) reaches while `shown` is: the higher order, then
        the later object."""
        best = None
        for t in touchables:
            if t is not shown and (stacked(t, shown) or not shown_together(t, shown)):
                continue
            if touched(t, x, y) and (best is None or (t.order, t.seq) > (best.order, best.seq)):
                best = t
        return best

    for t in touchables:
        for p in parts_of[id(t)]:
            outside = [pt for pt in p.points() if not touched(t, *pt)]
            if outside:
                out.append(f"inside: {p.name()} reaches {len(outside)} of its {GRID * GRID} points outside "
                           f"the touch area of {t.name} (e.g. at {fmt(outside[0])})")
                continue
            for pt in p.points():
                other = taker(*pt, t)
                if other is None or other is t:
                    continue
                if not any(q.holds(*pt) and q.rank > p.rank for q in parts_of[id(other)]):
                    out.append(f"stolen: a tap on {p.name()} at {fmt(pt)} goes to {other.name}, "
                               "which is not drawn over it there")
                    break
    for d in loose:
        told = []  # the touchables d was found loose over: one of a stack is enough
        for t in touchables:
            if not shown_together(d.obj, t) or any(stacked(t, x) for x in told):
                continue
            under = [p for p in parts_of[id(t)] if p.rank < d.rank and p.overlaps(d)]
            if not under or all(d.contains(p) for p in parts_of[id(t)]):
                continue  # nothing of it under d, or all of it: a backdrop over the thing, not a part
            outside = [pt for pt in d.points() if not touched(t, *pt)]
            if outside:
                out.append(f"loose: {d.name()} is drawn over {under[0].name()} but reaches outside the touch "
                           f"area of {t.name} (e.g. at {fmt(outside[0])}): make it part of the touch area "
                           "or move it off")
                told.append(t)
    return out


def touch_areas(scene, aspect=REFERENCE_W / REFERENCE_H):
    """The box around the touch area of every touchable object on a screen of that shape, by name:
    (centre x, centre y, width, height) in reference pixels, y up from the screen's centre."""
    out = {}
    for n in lay_out(scene, screen_of(aspect)):
        if n.ui and n.shapes:
            x0 = min(s.cx - s.hw for s in n.shapes)
            x1 = max(s.cx + s.hw for s in n.shapes)
            y0 = min(s.cy - s.hh for s in n.shapes)
            y1 = max(s.cy + s.hh for s in n.shapes)
            out[n.name] = ((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0)
    return out


def touch_area(scene, name, aspect=REFERENCE_W / REFERENCE_H):
    """The box around the touch area of the object `name` (see touch_areas)."""
    found = touch_areas(scene, aspect)
    if name not in found:
        raise KeyError(f"no touchable object named {name}")
    return found[name]


def points_on_smallest_phone(reference_pixels):
    return reference_pixels * SMALLEST_PHONE_POINTS / REFERENCE_W


def fmt(pt):
    return f"({pt[0]:.0f}, {pt[1]:.0f})"


def main(argv):
    if argv[:1] == ["--areas"]:
        # --areas scene.json: the touch areas as this check lays them out on each screen of ASPECTS,
        # as JSON ({"reference": {name: box}, "tallest": ...}); tests/platform/touch_layout_test.cpp
        # holds them against the engine's widest and tallest game areas.
        scene = json.loads(pathlib.Path(argv[1]).read_text(encoding="utf-8"))
        print(json.dumps({name: touch_areas(scene, aspect) for name, aspect in ASPECTS}))
        return 0
    paths = [pathlib.Path(a) for a in argv] or sorted(SCENES.glob("scene_*.json"))
    found = []
    for path in paths:
        try:
            scene = json.loads(path.read_text(encoding="utf-8"))
            found += faults(scene, path.name)
        except (OSError, ValueError, KeyError) as e:
            found.append(f"{path.name}: cannot be checked: {e}")
    if found:
        print("Drawn parts of buttons that a tap does not reach, or that the screen cuts:")
        for f in found:
            print("- " + f)
        return 1
    print(f"touch_areas: every drawn part of every button in {len(paths)} scenes is where a tap reaches it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
