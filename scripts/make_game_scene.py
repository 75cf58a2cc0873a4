#!/usr/bin/env python3
"""Writes the game scene (scene 3), its six floor sets and the debris pieces.

    scenes/scene_3.json                 the ball, walls, saws, camera follower, HUD, death panel
    scenes/templates/floors_<colour>.json   32 floors per colour theme: floor_<colour>_00 ... _31
    scenes/templates/debris.json        dead_ball_0 ... dead_ball_7

Edit this script and run it again: `python3 scripts/make_game_scene.py [folder]` (default
scenes/). The tuning values and the reasons for them are in docs/tuning.md; the numbers live
here, in the constants below, except the facts the game's code shares (the saws, the themes, the
buttons' scales, the floor spacing, the respawn depth): those are in scenes/facts.json.

World units: the column is 6.4 wide (inner wall faces at x = +-3.2); the camera shows 7.2 x 12.8
around the ball. A floor is FLOOR_SPACING tall; everything of a floor lies at local y in
[0, FLOOR_SPACING).
UI positions are reference pixels (1080 x 1920 portrait), y up, relative to the object's anchor.
"""
import math

from scene_parts import COIN_MARKERS, COLUMN_HALF_WIDTH, FLOOR_SPACING, RESPAWN_DEPTH, RESPAWN_PRICE, RESPAWN_ROOM, \
    SAWS, SKINS, THEMES, WHITE, Output, label, released_scale, sprite, ui

# ---- tuning ------------------------------------------------------------------------------------

GRAVITY = -30.0
# The tower never ends: roots further than this from the camera, vertically, leave physics and
# drawing until the camera comes near again (a few screens).
CULL_REACH = 45.0
BALL_RADIUS = 0.45
BALL_BODY = {"group": -1, "type": "dynamic", "mass": 1, "restitution": 0.3, "friction": 0.2, "linear_damping": 0.3,
             "angular_damping": 0.8, "bullet": True}
VERTICAL_IMPULSE = 14.0
HORIZONTAL_IMPULSE = 5.0
SAW_4_SPEED = 9.0
# The big saws' collider; their blade is drawn the same size, as saw.svg's tooth tips lie on the
# edge of its square: the teeth that are drawn are the teeth that kill (tests/gameplay/saw_art_test.cpp).
SAW_COLLIDER = 8.9
SAW_RADIUS = SAW_COLLIDER
# The blade (sprite and collider) hangs SAW_DROP below the point the saw's script moves (a negative
# drop: above it), so that the teeth of the highest saw stay SAW_REACH below the ball's record, a
# slip of about 6.7: more than a row of ledges (5), so that a ball that slips back onto the row it
# came up from is safe, and one that falls on through its gap is not. Once the chase is at that
# distance its teeth are always at the bottom of the screen (the view reaches 7.4 below the ball,
# with CAMERA_DROP). The player models' figures made these values (docs/tuning.md).
SAW_REACH = 7.15
SAW_DROP = round(SAW_REACH - min(below for _name, _x, below in SAWS) + SAW_COLLIDER, 4)
# The danger cue starts when the ball's path, if nobody taps, meets the big saws' teeth within
# WARN_AHEAD seconds (docs/tuning.md, "The threat, felt").
WARN_AHEAD = 1.2
# ... once it has done so for CONFIRM_FOR seconds (the top of a hop that the next tap mends is no
# warning), and goes out once the path has been clear for KEEP_FOR: one spell of danger, one cue.
CONFIRM_FOR = 0.3
KEEP_FOR = 1.1
# A gentle start: at a game's start the saws ride START_GRACE lower and make it up evenly as the
# record climbs START_CLIMB above the ball's first height (docs/tuning.md, "A gentle start").
START_GRACE = 12.0
START_CLIMB = 10 * FLOOR_SPACING
# And the first GENTLE_FLOORS floors stacked in a game come without their edge saws.
GENTLE_FLOORS = 3
# A respawned ball comes back over a ledge, 7.5 above its floor's foot, and waits for its first tap;
# with the teeth SAW_REACH below it, a fall back after the first taps would lose it. At a respawn
# the saws stand RESPAWN_GRACE lower, so that a ball that falls to the foot of that floor, and a
# row further, stays clear of the teeth, and make it up evenly as the record climbs GRACE_CLIMB, a
# floor, above the respawn point.
RESPAWN_GRACE = round(max(0.0, FLOOR_SPACING - RESPAWN_DEPTH + BALL_RADIUS + 1.05 - SAW_REACH) + 5, 4)
GRACE_CLIMB = FLOOR_SPACING
# SAWS (the facts): target x and how far below the record each saw rides. Their scripts move
# them; here they only place the saws where their first frame would put them.

WALL_X = COLUMN_HALF_WIDTH  # inner face of the side walls
WALL_THICKNESS = 0.6
CAMERA_HALF_WIDTH = 3.6
# The camera rides this far below the ball's height, so that the view shows more of what lies
# below the ball (the teeth) than above it (docs/tuning.md, "The column and the view").
CAMERA_DROP = 1.0
LEDGE = 0.4                # ledge thickness
# The top of the starting floor's base: a ball whose record never left the floor (under 15) falls
# back onto it clear of the teeth (and the gentle start holds them far lower still).
START_TOP = round(FLOOR_SPACING + 0.2 - SAW_REACH, 4)
START_BARRIER_Y = min(START_TOP + 4.5, 12.5)  # its one barrier, under the score marker
BALL_START_Y = START_TOP + BALL_RADIUS

GENERATION_Y = 0.3         # at the floor's foot: the record is then at most 7.25 above a respawn
START_GENERATION_Y = BALL_START_Y + BALL_RADIUS + 0.3  # just above the resting ball: the first kick stacks floor 1
SCORE_Y = 13.4
COIN_RADIUS = 0.3

GOLD = "#ffd54a"
MINT = "#7cf2b0"
SOFT = "#c8c0e8"

# THEMES (the facts), in the order of the controller's arrays; the coins of a floor set have the
# colour of its theme's coin marker, so the HUD coin always looks like the coins on screen.
COIN_FIELDS = [field for field, _colour in COIN_MARKERS]
# Buttons start at the scale the press feedback gives them on release (released_scale, from the
# facts), so their art is sized for it.
# The ball and its debris share this group: the pieces bounce on ledges but never on the ball.
BALL_GROUP = -1

# Draw order within the world layer, back to front. Nothing the ball passes through (the record
# line, score markers, coins, emeralds, boosters) is drawn over a blade, nor is a ledge over the big
# saws' blade: every tooth where the ball dies is seen. A small saw sits behind its ledge, which
# hides only the part of it inside the ledge, where no ball goes. The walls (solid, and the blades
# reach behind them), the ball, its debris and the start hint stay on top.
ORDER_BACKGROUND, ORDER_RECORD, ORDER_MARKER, ORDER_PICKUP, ORDER_SMALL_SAW = -100, -5, 1, 2, 3
ORDER_LEDGE, ORDER_SAW, ORDER_HINT, ORDER_BALL, ORDER_DEBRIS, ORDER_WALL = 4, 6, 8, 10, 12, 14

# Where a respawn puts the ball in a floor: 7.5 below the next one, over solid floor. The ball waits
# there, held, for the player's first tap, so nothing moves it before the player is ready; the game
# chooses its x by the rule below (src/gameplay/respawn_place.cpp, with the margins of
# scenes/facts.json's respawn_room): 0 when a ledge lies under the ball there, else the nearest x
# tried outwards by `step` over a ledge (the ball's centre `footing` inside the ledge's ends over its
# whole path). Wherever it is, no ledge comes within `ledge` of the ball (over a moving ledge's whole
# path) and no small saw within `saw`, edge to edge, of the ball's column from the floor's foot to
# `above` over the point: where it drops back onto its ledge after a first tap. (Before the hold the
# ball fell at once, and a late first tap let it fall; the saws then had to keep clear 1.5 either
# side too, where such a tap threw it: a saw on a low row under the respawn point caught a fifth to
# a third of the respawned balls of slow players.) The walls bound x by `ledge` too.
RESPAWN_Y = FLOOR_SPACING - RESPAWN_DEPTH
RESPAWN_MAX_X = COLUMN_HALF_WIDTH - BALL_RADIUS - RESPAWN_ROOM["ledge"]


def r4(v):
    return round(v, 4)


# ---- floors ------------------------------------------------------------------------------------

class Floor:
    """Collects the objects of one floor template; names are unique within it."""

    def __init__(self, colour, coin_colour):
        self.colour, self.coin_colour = colour, coin_colour
        self.objects = []
        self.count = {}

    def name(self, kind):
        n = self.count.get(kind, 0)
        self.count[kind] = n + 1
        return f"{kind}_{n}"

    # Solid pieces -------------------------------------------------------------------------------

    def ledge(self, x0, x1, y, angle=0, motion=None):
        """A ledge from x0 to x1 (its span before tilting), centred on height y."""
        w = x1 - x0
        if w < 0.3:
            return
        length = w / math.cos(math.radians(angle)) if angle else w
        o = {"name": self.name("ledge"), "tag": "untagget", "position": [r4((x0 + x1) / 2), r4(y)],
             "order": ORDER_LEDGE, "sprite": sprite(f"floor_{self.colour}.svg", length, LEDGE),
             "collider": {"shape": "box", "size": [r4(length), LEDGE]}}
        if angle:
            o["angle"] = angle
        if motion:
            o["motion"] = motion
        self.objects.append(o)

    def gap(self, y, centre, width, coin=True):
        """A barrier across the column with one gap, and a coin in it: every climber passes there."""
        self.gaps(y, [centre], width, coin)

    def gaps(self, y, centres, width, coin=True):
        edges = [-WALL_X]
        for c in centres:
            edges += [c - width / 2, c + width / 2]
        edges.append(WALL_X)
        for i in range(0, len(edges), 2):
            self.ledge(edges[i], edges[i + 1], y)
        if coin:
            for c in centres:
                self.coin(c, y)

    def island(self, y, x0, x1):
        self.ledge(x0, x1, y)

    def slider(self, y, x, width, amplitude, period, phase=0.0):
        """A ledge centred on x that slides back and forth by `amplitude` either way."""
        motion = {"amplitude": [amplitude, 0], "period": period, "phase": phase}
        self.ledge(x - width / 2, x + width / 2, y, motion=motion)

    def mover(self, y, width, amplitude, period, phase=0.0):
        """A sliding ledge in the middle of the column: the gaps beside it open and close."""
        self.slider(y, 0, width, amplitude, period, phase)

    def funnel(self, y, centre, width, tilt):
        """Two ledges tilted down towards a gap: a ball that lands on them rolls into it."""
        self.ledge(-WALL_X + 0.25, centre - width / 2, y, angle=-tilt)
        self.ledge(centre + width / 2, WALL_X - 0.25, y, angle=tilt)

    def saw(self, x, y, size=1.0, motion=None, name="saw"):
        """A small spinning saw; touching it ends the game like the big ones."""
        o = {"name": self.name(name), "tag": "saw", "position": [r4(x), r4(y)], "order": ORDER_SMALL_SAW,
             "sprite": sprite("small_saw.svg", size, size, spin=-300),
             "collider": {"shape": "circle", "radius": r4(size * 0.42)}}
        if motion:
            o["motion"] = motion
        self.objects.append(o)

    def saw_on(self, x, ledge_y, size=1.0, motion=None, name="saw"):
        """A small saw sitting on the top of a ledge at height ledge_y."""
        self.saw(x, ledge_y + LEDGE / 2 + size * 0.3, size, motion, name)

    def edge_saw(self, x, ledge_y, size=0.7):
        """A small saw on the top of the ledge at height ledge_y, a little way from its gap: a ball
        that comes through the gap off centre, or drifts once through, meets it. Most layouts have
        one on their upper row, placed so that each floor kills about as often as the others
        (docs/tuning.md says how they were placed, and which layouts have none)."""
        self.saw_on(x, ledge_y, size, name="edge_saw")

    # Triggers -----------------------------------------------------------------------------------

    def booster(self, x, y):
        self.objects.append({"name": self.name("booster"), "tag": "bust", "position": [r4(x), r4(y)],
                             "order": ORDER_PICKUP, "sprite": sprite("booster.svg", 1.2, 0.6),
                             "collider": {"shape": "box", "size": [1.0, 0.5], "trigger": True}})

    def _coin(self, x, y):
        return {"name": self.name("coin"), "tag": "coin", "position": [r4(x), r4(y)], "order": ORDER_PICKUP,
                "sprite": sprite(f"coin_{self.coin_colour}.svg", 0.62, 0.62),
                "collider": {"shape": "circle", "radius": COIN_RADIUS, "trigger": True}}

    def coin(self, x, y, emerald_chance=True):
        if not emerald_chance:
            self.objects.append(self._coin(x, y))
            return
        # The holder carries the chance; coin and emerald sit at its centre.
        holder = self.name("emeralds_spawn")
        coin = self._coin(0, 0)
        emerald = {"name": self.name("emerald"), "tag": "emerald", "active": False, "position": [0, 0],
                   "order": ORDER_PICKUP, "sprite": sprite("emerald.svg", 0.7, 0.7),
                   "collider": {"shape": "circle", "radius": 0.32, "trigger": True}}
        self.objects.append({"name": holder, "position": [r4(x), r4(y)],
                             "scripts": [{"class": "emeralds_spawn",
                                          "fields": {"emerald": emerald["name"], "coin": coin["name"]}}],
                             "children": [coin, emerald]})

    def coin_row(self, y, x0, x1, n):
        for i in range(n):
            x = x0 + (x1 - x0) * i / (n - 1) if n > 1 else (x0 + x1) / 2
            self.coin(x, y)

    def coin_column(self, x, y0, y1, n):
        for i in range(n):
            self.coin(x, y0 + (y1 - y0) * i / (n - 1))

    def coin_arc(self, cx, cy, r, n, a0=20, a1=160):
        for i in range(n):
            a = math.radians(a0 + (a1 - a0) * i / (n - 1))
            self.coin(cx + r * math.cos(a), cy + r * math.sin(a))

    def _solids_and_saws(self):
        """The floor's ledges as (box centre x, y, half width, half height, sway x, sway y) at the
        middle of their paths, and its small saws as (x, y, radius, sway x, sway y)."""
        solids, saws = [], []
        for o in self.objects:
            if o.get("tag") not in ("untagget", "saw"):
                continue
            x, y = o["position"]
            sway = o.get("motion", {}).get("amplitude", [0, 0])
            if o["tag"] == "saw":
                saws.append((x, y, o["collider"]["radius"], sway[0], sway[1]))
            else:
                a = math.radians(o.get("angle", 0))
                w, h = o["collider"]["size"]
                c, sn = abs(math.cos(a)), abs(math.sin(a))
                solids.append((x, y, w / 2 * c + h / 2 * sn, w / 2 * sn + h / 2 * c, sway[0], sway[1]))
        return solids, saws

    def respawn_fault(self, x):
        """Why a respawn at (x, RESPAWN_Y) is refused, or None; the game's rule, line for line."""
        solids, saws = self._solids_and_saws()
        r, room, y = BALL_RADIUS, RESPAWN_ROOM, RESPAWN_Y
        if abs(x) > RESPAWN_MAX_X + 1e-6:
            return "too near a wall"
        footing = False
        for cx, cy, hw, hh, sx, sy in solids:
            dx, dy = max(0.0, abs(x - cx) - hw - abs(sx)), max(0.0, abs(y - cy) - hh - abs(sy))
            if math.hypot(dx, dy) - r < room["ledge"]:
                return f"a ledge at ({cx}, {cy}) comes within {math.hypot(dx, dy) - r:.2f}"
            if cy + hh + abs(sy) < y - r and abs(x - cx) <= hw - abs(sx) - room["footing"]:
                footing = True
        top = y + room["above"]
        for sx0, sy0, sr, sx, sy in saws:
            d = min(math.hypot(abs(px - x), max(0.0 - py, 0.0, py - top))
                    for px, py in ((sx0 + sx * t / 20, sy0 + sy * t / 20) for t in range(-20, 21)))
            if d - sr - r < room["saw"]:
                return f"a saw at ({sx0}, {sy0}) comes within {d - sr - r:.2f} of where it drops"
        return None if footing else "no ledge under it"

    def respawn_place(self):
        """The x where the game puts a respawned ball in this floor, or None."""
        step = RESPAWN_ROOM["step"]
        k = 0
        while k * step <= RESPAWN_MAX_X + 1e-6:
            for x in ((0.0,) if k == 0 else (k * step, -k * step)):
                if self.respawn_fault(x) is None:
                    return r4(x)
            k += 1
        return None

    def check_respawn_room(self, name):
        """A respawn in this floor has a place over a ledge with room around it."""
        if self.respawn_place() is None:
            raise SystemExit(f"{name}: no place for a respawned ball at height {RESPAWN_Y} (at x 0: "
                             f"{self.respawn_fault(0.0)}); move a ledge or saw in the layout")

    def finish(self, name, generation_y=GENERATION_Y, check_respawn=True):
        """Adds the floor's one generation trigger and one score marker."""
        for o in self.objects:
            if not 0 <= o["position"][1] < FLOOR_SPACING:
                raise SystemExit(f"{name}: {o['name']} at height {o['position'][1]} is outside the floor "
                                 f"(0 to {FLOOR_SPACING}); move it in the layout")
        if check_respawn:
            self.check_respawn_room(name)
        full = 2 * WALL_X
        self.objects.append({"name": "generation", "tag": "generation", "position": [0, generation_y],
                             "collider": {"shape": "box", "size": [full, 0.2], "trigger": True}})
        self.objects.append({"name": "score_marker", "tag": "score+", "position": [0, SCORE_Y],
                             "order": ORDER_MARKER, "sprite": sprite("score_marker.svg", full, 0.4),
                             "collider": {"shape": "box", "size": [full, 0.2], "trigger": True}})
        return {"name": name, "children": self.objects}


def starting_floor(f):
    """Item 0: a solid base under the ball, an easy first barrier and a few coins to show the way.
    The base lies high enough that the saws never reach it while the record is on this floor."""
    f.ledge(-WALL_X, WALL_X, START_TOP - LEDGE / 2)
    # A column of coins up to the barrier where there is room, clear of the resting ball and the
    # first kick's generation trigger just above it (a base close under the barrier leaves none).
    low, high = START_GENERATION_Y + 1.0, START_BARRIER_Y - 0.9
    if high - low >= 1.0:
        f.coin_column(0, low, low + 1.0, 2)
    f.gap(START_BARRIER_Y, 0, 2.8)
    f.coin_arc(0, START_BARRIER_Y + 0.9, 1.1, 5)


# Items 1 to 31. Rows of ledges sit between y = 3 and 12; the score marker lies above them all.
# Easy ones first, then moving and tilted ledges, then small saws. Shared by every colour.
def layouts():
    L = []

    def add(fn):
        L.append(fn)
        return fn

    @add
    def open_left(f):
        f.gap(4.0, -1.2, 2.4)
        f.coin_column(-1.2, 5.2, 7.6, 3)
        f.gap(9.5, 1.3, 2.4)
        f.coin_arc(1.3, 10.6, 1.2, 4)
        f.edge_saw(-0.494, 9.5)

    @add
    def open_right(f):
        f.gap(4.0, 1.5, 2.2)
        f.coin_row(6.6, -1.5, 1.5, 4)
        f.gap(9.5, -1.5, 2.2)
        f.coin_column(-1.5, 10.8, 12.4, 2)
        f.edge_saw(0.244, 9.5)

    @add
    def island(f):
        f.island(4.5, -1.3, 1.3)
        f.coin_row(5.3, -0.8, 0.8, 3)
        f.gap(9.5, 0, 2.4)
        f.coin_column(0, 10.7, 12.5, 3)
        f.edge_saw(1.894, 9.5)

    @add
    def two_doors(f):
        f.gaps(4.0, [-1.7, 1.7], 1.9)
        f.gap(9.5, 0, 2.2)
        f.coin_arc(0, 6.2, 1.6, 5)
        f.edge_saw(1.794, 9.5)

    @add
    def three_steps(f):
        f.gap(3.0, 0, 2.2)
        f.booster(0, 3.0)
        f.gap(6.6, -1.9, 2.1)  # just under a respawned ball
        f.gap(11.5, 1.9, 2.1)
        f.coin_row(9.5, -1.0, 1.0, 3)
        f.edge_saw(0.336, 11.5)

    @add
    def funnel_then_island(f):
        f.funnel(4.5, 0, 2.2, 12)
        f.coin_column(0, 5.8, 7.4, 2)
        f.island(9.5, -1.2, 1.2)
        f.coin_arc(0, 10.2, 1.9, 5, a0=10, a1=170)
        f.edge_saw(0.806, 9.5)

    @add
    def zigzag(f):
        f.gap(4.0, -1.9, 2.2)
        f.gap(9.0, 1.9, 2.2)
        for i in range(5):
            f.coin(-1.9 + 3.8 * i / 4, 5.2 + 3.0 * i / 4)

    @add
    def wide_open(f):
        f.island(5.0, -0.9, 0.9)
        f.gap(10.0, 0, 3.0)
        f.coin_arc(0, 6.0, 2.3, 7, a0=0, a1=180)
        f.edge_saw(2.144, 10.0)

    @add
    def pillars(f):
        f.gaps(4.5, [-1.6, 1.6], 2.0)
        f.island(9.5, -0.9, 0.9)
        f.coin_row(7.0, -1.6, 1.6, 5)
        f.edge_saw(0.506, 9.5)

    @add
    def booster_gap(f):
        f.gap(4.0, 1.0, 2.4)
        f.booster(1.0, 4.0)
        f.coin_column(1.0, 5.4, 8.2, 4)
        f.gap(10.0, -1.0, 2.4)
        f.edge_saw(0.794, 10.0)

    @add
    def slider(f):
        f.mover(4.5, 3.0, 1.1, 3.0)
        f.coin_row(3.0, -2.2, 2.2, 4)
        f.gap(10.0, 0, 2.4)
        f.coin_column(0, 11.2, 12.6, 2)
        f.edge_saw(1.844, 10.0)

    @add
    def gap_then_slider(f):
        f.gap(4.0, -1.5, 2.2)
        f.mover(9.5, 2.6, 1.2, 2.5, 0.25)
        f.coin_arc(-1.5, 5.0, 1.3, 4)

    @add
    def double_funnel(f):
        f.funnel(4.0, 1.2, 2.0, 14)
        f.funnel(9.5, -1.2, 2.0, 14)
        f.coin_column(1.2, 5.2, 6.8, 2)
        f.coin_column(-1.2, 10.6, 12.2, 2)

    @add
    def ramp(f):
        f.ledge(-WALL_X + 0.3, 0.9, 4.5, angle=-10)
        f.gap(9.5, -1.6, 2.3)
        f.coin_row(6.5, 1.6, 2.6, 2)
        f.coin_arc(-1.6, 10.4, 1.2, 4)
        f.edge_saw(0.144, 9.5)

    @add
    def sliding_door(f):
        f.gap(5.0, 0, 3.4, coin=False)  # the slider fills its middle
        f.slider(5.0, 0, 1.2, 0.9, 2.4)
        f.coin_row(6.4, -1.2, 1.2, 3)
        f.gap(10.5, 1.6, 2.3)
        f.edge_saw(-0.194, 10.5)

    @add
    def two_sliders(f):
        f.mover(4.5, 2.8, 1.2, 3.2, 0.0)
        f.mover(9.5, 2.8, 1.2, 3.2, 0.5)
        f.coin_column(0, 6.0, 8.0, 3)

    @add
    def booster_ladder(f):
        f.booster(-1.6, 3.0)
        f.gap(5.5, -1.6, 2.4)
        f.booster(-1.6, 7.4)
        f.gap(10.5, 1.6, 2.3)
        f.coin_column(-1.6, 4.2, 6.6, 2)
        f.coin_row(9.0, -0.6, 1.6, 3)
        f.edge_saw(-0.144, 10.5)

    @add
    def zigzag_three(f):
        f.gap(3.0, -2.0, 2.1)
        f.gap(6.6, 1.8, 2.1)  # just under a respawned ball
        f.gap(11.5, -1.0, 2.2)
        f.coin_row(5.5, -1.0, 1.0, 3)
        f.coin_row(9.5, 0.0, 1.6, 2)
        f.edge_saw(0.694, 11.5)

    @add
    def tilted_pair(f):
        f.ledge(-WALL_X + 0.3, -0.8, 4.0, angle=12)
        f.ledge(0.8, WALL_X - 0.3, 6.5, angle=-12)
        f.gap(10.5, 0, 2.4)
        f.coin_row(8.5, -1.5, 1.5, 4)
        f.edge_saw(1.944, 10.5)

    @add
    def lift(f):
        f.gap(4.0, 1.6, 2.3)
        f.ledge(-2.5, -0.9, 7.5, motion={"amplitude": [0, 1.0], "period": 3.0, "phase": 0})
        f.gap(11.0, -1.4, 2.3)
        f.coin_column(1.6, 5.0, 6.6, 2)
        f.coin_row(9.4, -1.5, -0.5, 2)
        f.edge_saw(0.444, 11.0)

    @add
    def island_and_slider(f):
        f.island(4.0, -1.0, 1.0)
        f.slider(9.0, 0, 2.4, 1.3, 2.8, 0.25)
        f.coin_arc(0, 4.5, 1.8, 5, a0=15, a1=165)

    @add
    def coin_garden(f):
        f.gaps(5.0, [-1.8, 1.8], 2.2)
        f.booster(0, 3.2)
        f.coin_arc(0, 6.0, 1.6, 6, a0=0, a1=180)
        f.coin_row(11.0, -2.2, 2.2, 5)

    @add
    def saw_on_ledge(f):
        f.gap(4.5, 0, 2.4)
        f.saw_on(-2.75, 4.5, 0.8)  # in the corner, far from the gap
        f.gap(10.0, 1.5, 2.4)
        f.coin_column(0, 5.8, 8.2, 3)
        f.edge_saw(-0.394, 10.0)

    @add
    def patrolling_saw(f):
        f.gap(4.5, 1.4, 2.4)
        f.gap(10.0, -1.4, 2.4)
        f.saw_on(2.2, 10.0, 0.8, motion={"amplitude": [0.5, 0], "period": 3.0, "phase": 0})  # on the row above
        f.coin_column(1.4, 5.8, 7.6, 2)
        f.coin_arc(-1.4, 10.8, 1.1, 3)
        f.edge_saw(0.454, 10.0)

    @add
    def saw_under_ledge(f):
        f.gap(5.0, -1.2, 2.4)
        f.saw_on(2.75, 5.0, 0.7)  # on the ledge, in the corner, out of the way up to the gap
        f.gap(10.0, -0.2, 2.4)  # not over the saw: a ball that falls back misses it
        f.coin_column(-1.2, 6.2, 8.4, 3)
        f.edge_saw(1.694, 10.0)

    @add
    def saw_in_the_gap(f):
        f.gap(4.5, -0.5, 3.6)
        f.saw_on(2.7, 4.5, 0.7)  # at the wall end of the ledge beside the wide gap
        f.gap(10.0, -1.2, 2.4)  # not over the saw: a ball that falls back misses it
        f.coin_row(6.4, -1.8, 0.2, 3)
        f.edge_saw(0.594, 10.0)

    @add
    def slider_and_saw(f):
        f.mover(4.5, 2.8, 1.1, 3.0)
        f.gap(10.0, -1.5, 2.4)
        f.saw_on(2.75, 10.0, 0.8)  # in the corner of the ledge beside the gap
        f.coin_column(-1.5, 6.2, 8.4, 3)
        f.edge_saw(0.294, 10.0)

    @add
    def funnel_saw(f):
        f.funnel(4.5, -0.8, 2.2, 12)
        f.saw_on(2.52, 4.5 + 0.37, 0.8)  # clear of where a respawned ball falls
        f.gap(10.0, -1.4, 2.4)  # over the funnel's gap, not over the saw
        f.coin_column(-0.8, 5.8, 7.8, 3)
        f.edge_saw(0.474, 10.0)

    @add
    def saw_steps(f):
        # The middle step's saw sits in the corner away from its gap and the gap above it. The
        # lowest step has none: its gap lies almost under the middle one's, and a saw in its corner
        # caught most of the balls that bumped the middle step (two thirds of all deaths, once).
        f.gap(3.0, -1.0, 2.2)
        f.gap(6.6, -1.8, 2.2)  # just under a respawned ball
        f.saw_on(2.85, 6.6, 0.6)
        f.gap(11.5, -0.4, 2.3)
        f.coin_row(9.6, -1.0, 1.0, 3)
        f.edge_saw(1.394, 11.5)

    @add
    def swinging_saw(f):
        f.gap(4.0, -1.6, 2.4)
        f.gap(10.5, -1.6, 2.4)
        # It swung over the lower row once, where a respawned ball falls.
        f.saw_on(0.8, 10.5, 0.9, motion={"amplitude": [0.6, 0], "period": 3.6, "phase": 0})
        f.coin_column(-1.6, 5.2, 8.8, 4)
        f.coin_row(12.0, 0.4, 1.6, 2)

    @add
    def gauntlet(f):
        f.gap(4.0, 0, 2.4)
        f.booster(0, 4.0)
        f.saw_on(-2.75, 4.0, 0.8)
        f.saw_on(2.75, 4.0, 0.8)
        f.gap(10.0, -1.4, 2.4)
        f.saw_on(2.3, 10.0, 0.8, motion={"amplitude": [0.4, 0], "period": 2.6, "phase": 0.5})
        f.coin_column(0, 5.4, 8.2, 4)
        f.edge_saw(0.494, 10.0)

    assert len(L) == 31, len(L)
    return L


def floor_sets(out):
    for colour, _field, coin_colour in THEMES:
        items = []
        f = Floor(colour, coin_colour)
        starting_floor(f)
        # No respawn comes back onto the starting floor: a ball whose record is still on it is out
        # of the big saws' reach there, and it has no small saws, so nothing on it ends a game.
        items.append(f.finish(f"floor_{colour}_00", START_GENERATION_Y, check_respawn=False))
        for i, layout in enumerate(layouts(), start=1):
            f = Floor(colour, coin_colour)
            layout(f)
            items.append(f.finish(f"floor_{colour}_{i:02d}"))
        out.write(f"templates/floors_{colour}.json", {"templates": items})


def floor_names(colour):
    return [f"floor_{colour}_{i:02d}" for i in range(32)]


# ---- debris ------------------------------------------------------------------------------------

DEBRIS_TINTS = ["#ffffff", "#e8e4f4", "#ffd54a", "#d0ccdc", "#ffffff", "#f4b860", "#c8c0e8", "#ffe9a8"]


def debris(out):
    pieces = []
    for i, tint in enumerate(DEBRIS_TINTS):
        size = 0.42 + 0.08 * (i % 3)  # about half the ball
        # The pieces bounce on the ledges and walls; their group keeps them off the ball.
        pieces.append({"name": f"dead_ball_{i}", "order": ORDER_DEBRIS,
                       "sprite": sprite("debris.svg", size, size, colour=tint, spin=(200 + 40 * i) * (-1) ** i),
                       "collider": {"shape": "circle", "radius": r4(size * 0.4)},
                       "body": {"type": "dynamic", "mass": 1, "linear_damping": 0.2, "restitution": 0.4,
                                "group": BALL_GROUP},
                       "scripts": [{"class": "dead_ball"}]})
    out.write("templates/debris.json", {"templates": pieces})


# ---- the scene ---------------------------------------------------------------------------------

def ball():
    skins = [{"name": f"ball_{n}", "active": False, "order": ORDER_BALL,
              "sprite": sprite(f"skin_{n:02d}.svg", 2 * BALL_RADIUS, 2 * BALL_RADIUS)} for n in SKINS]
    fields = {
        "boom": "boom", "bust": "bust", "jump": "jump", "coin": "coin", "emeraldS": "emeraldS", "bounce": "bounce",
        "dead_ball": [f"dead_ball_{i}" for i in range(8)],
        "ball": "Ball",
        "hearth": "hearth", "dead_background": "dead_background", "respawn_1": "respawn_1", "respawn": "respawn",
        "no_thanks": "no_thanks", "button_pause": "Button_pause", "learning": "learning", "tap_to_go": "tap_to_go",
        "sizeX": 1.0,
        "verticalImpulse": VERTICAL_IMPULSE, "horizontalImpulse": HORIZONTAL_IMPULSE,
        "gentle_floors": GENTLE_FLOORS,
        "cashText": "cashText", "scoreText": "scoreText", "emeraldText": "emeraldText",
    }
    for colour, field, _coin in THEMES:
        fields[field] = floor_names(colour)
    fields.update({f: f for f in COIN_FIELDS})
    fields.update({f"ball_{n}": f"ball_{n}" for n in SKINS})
    return {"name": "Ball", "position": [0, BALL_START_Y, 0], "order": ORDER_BALL, "sound": True,
            "body": BALL_BODY, "collider": {"shape": "circle", "radius": BALL_RADIUS},
            "scripts": [{"class": "Control", "fields": fields}], "children": skins}


def follower():
    """The camera follower with what rides on it: camera, backdrop and the column's walls."""
    wall_x = WALL_X + WALL_THICKNESS / 2
    walls = [{"name": name, "tag": "untagget", "position": [sign * wall_x, 0, 0], "order": ORDER_WALL,
              "body": {"type": "kinematic"}, "sprite": sprite("wall.svg", WALL_THICKNESS, 40),
              "collider": {"shape": "box", "size": [WALL_THICKNESS, 40]}}
             for name, sign in (("wall_left", -1), ("wall_right", 1))]
    return {"name": "Empty", "position": [0, BALL_START_Y, 11], "sound": True,
            "scripts": [{"class": "Empty", "fields": {"ball": "Ball", "boom": "boom"}}],
            "children": [
                # The camera carries the threat's look: the glow's tint, the rumble, the shake.
                {"name": "Main Camera", "position": [0, -CAMERA_DROP, 0], "camera": {"half_width": CAMERA_HALF_WIDTH},
                 "sound": True,
                 "scripts": [{"class": "ChaseThreat", "fields": {
                     "ball": "Ball", "glow": ["saw_glow_left", "saw_glow_right", "saw_glow"], "rumble": "rumble",
                     "warn_ahead": WARN_AHEAD, "confirm_for": CONFIRM_FOR, "keep_for": KEEP_FOR}}]},
                {"name": "backdrop", "order": ORDER_BACKGROUND, "sprite": sprite("background.svg", 8, 14)},
            ] + walls}


def saws():
    out = []
    for name, x, below in SAWS:
        fields = {"ball": "Ball"}
        if name == "Saw_4_Down":
            fields["speed"] = SAW_4_SPEED
        fields["start_grace"] = START_GRACE
        fields["start_climb"] = START_CLIMB
        fields["respawn_grace"] = RESPAWN_GRACE
        fields["grace_climb"] = GRACE_CLIMB
        # The blade, drawn by a child at the collider's offset, hangs SAW_DROP below the saw's point.
        blade = {"name": f"{name}_blade", "position": [0, -SAW_DROP, 0], "order": ORDER_SAW,
                 "sprite": sprite("saw.svg", 2 * SAW_RADIUS, 2 * SAW_RADIUS, spin=-90)}
        out.append({"name": name, "tag": "saw", "position": [x, round(BALL_START_Y - below, 4), 0],
                    "body": {"type": "kinematic"},
                    "collider": {"shape": "circle", "radius": SAW_COLLIDER, "offset": [0, -SAW_DROP]},
                    "scripts": [{"class": name, "fields": fields}], "children": [blade]})
    return out


def height_record():
    # Before any game the record line lies where a respawn from the ground would put the ball.
    return {"name": "you_score", "position": [0, -RESPAWN_DEPTH, 1], "order": ORDER_RECORD,
            "sprite": sprite("score_marker.svg", 2 * WALL_X, 0.5, colour=GOLD),
            "scripts": [{"class": "you_score"}],
            "children": [{"name": "you_score_label", "position": [-2.2, 0.45], "order": ORDER_RECORD,
                          "label": label("BEST", 0.36, [1.6, 0.5], GOLD, "left")}]}


GLOW_HEIGHT = 110  # reference pixels: a strip along the bottom, over the teeth
GLOW_EDGE = 80  # reference pixels: the bars down the edges, over the walls, short of any coin


def hud():
    markers = [ui(f, active=False, sprite=sprite(f"coin_{c}.svg", 92, 92), order=5) for f, c in COIN_MARKERS]
    return [
        # The danger cue, tinted in by the camera's ChaseThreat: bars down the screen's edges, over
        # the column's walls where no pickup ever is, and a strip along the bottom, over the teeth.
        ui("saw_glow_left", anchor="left", position=[GLOW_EDGE / 2, 0], order=ORDER_GLOW,
           sprite=sprite("saw_glow_left.svg", GLOW_EDGE, 2600, colour="#ffffff00")),
        ui("saw_glow_right", anchor="right", position=[-GLOW_EDGE / 2, 0], order=ORDER_GLOW,
           sprite=sprite("saw_glow_right.svg", GLOW_EDGE, 2600, colour="#ffffff00")),
        ui("saw_glow", anchor="bottom", position=[0, GLOW_HEIGHT / 2], order=ORDER_GLOW,
           sprite=sprite("saw_glow.svg", 1240, GLOW_HEIGHT, colour="#ffffff00")),
        # An opaque band behind the counters: a coin or a ledge passing under the score would
        # show through anything less and muddle the numbers.
        ui("hud_band", anchor="top", position=[0, -60], order=ORDER_HUD_BAND, sprite=sprite("hud_band.svg", 1240, 420)),
        ui("wallet_coins", anchor="top_left", position=[86, -96], children=markers + [
            # White, as the coin beside it takes the colour of the theme's coins.
            ui("cashText", position=[216, 0], order=5, label=label("0", 64, [300, 90], WHITE, "left")),
        ]),
        ui("wallet_emeralds", anchor="top_left", position=[86, -200], order=5,
           sprite=sprite("icon_emerald.svg", 84, 84),
           children=[ui("emeraldText", position=[216, 0], order=5, label=label("0", 64, [300, 90], MINT, "left"))]),
        ui("scoreText", anchor="top", position=[0, -130], order=5, label=label("0", 150, [600, 180])),
        ui("Button_pause", anchor="top_right", position=[-104, -104], order=20, sound=True,
           scale=released_scale("Button_pause"), sprite=sprite("button_pause.svg", 150, 150),
           collider={"shape": "box", "size": [150, 150]}, keys=["escape"],
           scripts=[{"class": "Button_pause", "fields": dict(PAUSE_MENU_FIELDS, continued="button_continued",
                                                             click="click")}]),
    ]


# The start hint, world units from the resting ball's centre: a dark plate under the starting
# floor's base, clear of it and of the teeth 4.8 below (a first-timer looks at the ball, and the
# middle of the screen is the ball's), with white hands over white bold text.
HINT_AT = -2.05
HINT_PLATE = (5.6, 2.2)
HINT_HANDS_X, HINT_HANDS_Y, HINT_HAND = 1.6, 0.4, 1.1
HINT_TEXT_Y, HINT_TEXT = -0.58, 0.42


def steering_hint():
    """`learning`, shown by the controller at the start and hidden by the first tap. It lies in the
    world, where the resting ball is, so that it stays by the ball on every screen's shape."""
    at = ORDER_HINT
    return {"name": "learning", "active": False, "position": [0, r4(BALL_START_Y + HINT_AT)], "children": [
        {"name": "hint_plate", "order": at, "sprite": sprite("hint_plate.svg", *HINT_PLATE)},
        {"name": "hint_left", "position": [-HINT_HANDS_X, HINT_HANDS_Y], "order": at + 1,
         "sprite": sprite("hint_hand.svg", HINT_HAND, HINT_HAND)},
        {"name": "hint_right", "position": [HINT_HANDS_X, HINT_HANDS_Y], "order": at + 1,
         "sprite": sprite("hint_hand.svg", HINT_HAND, HINT_HAND)},
        {"name": "hint_text", "position": [0, HINT_TEXT_Y], "order": at + 1,
         "label": label("TAP LEFT OR RIGHT", HINT_TEXT, [HINT_PLATE[0] - 0.4, 0.6], WHITE)},
    ]}


def tap_to_go():
    """The cue over a respawned ball that waits for its first tap: in the middle of the screen,
    where the ball is, a little above it, on a plate that reads over any floor. It takes no touch."""
    return ui("tap_to_go", anchor="center", position=[0, 270], active=False, order=4,
              sprite=sprite("cue_plate.svg", 640, 150), children=[
                  ui("tap_to_go_text", position=[0, 4], order=4, label=label("TAP TO GO", 72, [580, 100], GOLD)),
              ])


def steering():
    """The left and right halves of the screen below the HUD, pressed on finger-down."""
    top_gap, height = 300, 2600  # reaching past the bottom of the tallest phones
    centre_y = -top_gap - height / 2
    return [
        ui("left_control", anchor="top_left", position=[270, centre_y], order=1,
           collider={"shape": "box", "size": [540, height]}, keys=["left", "a"],
           on_press={"object": "Ball", "method": "LeftButtonDown"}),
        ui("right_control", anchor="top_right", position=[-270, centre_y], order=1,
           collider={"shape": "box", "size": [540, height]}, keys=["right", "d"],
           on_press={"object": "Ball", "method": "RightButtonDown"}),
    ]


# The death panel, reference pixels from the centre of the screen, y up. From the top of the card:
# this game's score beside the best (and "NEW BEST" under them when this game beat the best that
# stood when it began), the heart with the title, each offer with its caption under it, then play
# again, the biggest button, where a thumb rests in the lower half of the screen, and "no thanks"
# at the foot. The card stays clear of the HUD band at the top and of the bottom of the reference
# screen, the shortest the game fills; on taller phones it stays centred.
PANEL_Y, PANEL_SIZE = -115, (940, 1580)
SCORES_X, SCORES_CAPTION_Y, SCORES_Y, NEW_BEST_Y = 225, 610, 530, 446
TITLE_Y, HEART_X, TITLE_X, HEART_SIZE = 352, -254, 60, 96
ADVERT_Y, EMERALD_Y, PLAY_AGAIN_Y, DECLINE_Y = 185, -120, -470, -755
OFFER_SIZE, PLAY_AGAIN_SIZE, DECLINE_SIZE = (400, 200), (800, 250), (440, 164)
WATCH_X, WATCH_SIZE = 340, (200, 164)  # "WATCH", beside "no thanks", towards the card's right edge
CAPTION_BELOW = 142  # from an offer's centre to its caption's
PRICE_X, PRICE_SIZE, PRICE_BOX = 132, 58, (114, 72)  # the emerald offer's price, right of its gem
# What a veil does to the offer it covers: the offer's own art in the card's colour, most of the
# way opaque, so that the offer reads as dimmed but still as itself.
VEIL = "#141a38c4"
# Drawing order of the UI: the shade sits over the world and the saws' glow, under the HUD band
# and the counters; the panel over all of them.
ORDER_GLOW, ORDER_SHADE, ORDER_HUD_BAND = 2, 2, 3
ORDER_PANEL, ORDER_PANEL_ITEM, ORDER_PANEL_TEXT, ORDER_VEIL = 30, 31, 32, 33


def death_panel():
    """The panel's five objects and what fills its scores; their buttons get their scripts with the
    respawn offers, the backdrop OfferAvailability, which veils an offer that cannot be taken and
    fills the captions, and play again rides on the backdrop, so that the panel's opening shows it
    and a respawn hides it."""
    def sized(cls, size):
        s = released_scale(cls)
        return s, r4(size[0] / s), r4(size[1] / s)

    def veil(name, image, w, h):
        # The offer's own shape over it (a child: it shrinks with the press); it takes no touch.
        return ui(name, active=False, order=ORDER_VEIL, sprite=sprite(image, w, h, colour=VEIL))

    def on_card(name, x, y, text, size, box, colour=WHITE, **kw):
        return ui(name, position=[x, y - PANEL_Y], order=ORDER_PANEL_TEXT, label=label(text, size, box, colour), **kw)

    def caption(name, text, y):
        return on_card(name, 0, y, text, 46, [880, 70], SOFT)

    ra, rw, rh = sized("respawn_button", OFFER_SIZE)
    ea, ew, eh = sized("respawn_1_button", OFFER_SIZE)
    pa, pw, ph = sized("PlayAgain", PLAY_AGAIN_SIZE)
    na, nw, nh = sized("no_thanks", DECLINE_SIZE)
    wa, ww, wh = sized("WatchLastGame", WATCH_SIZE)
    return [
        # Live from the scene's start, for the best that stood when the game began.
        ui("panel_scores", scripts=[{"class": "PanelScores", "fields": {
            "panel": "dead_background", "score_text": "dead_score", "best_text": "dead_best",
            "new_best": "dead_new_best", "watch": "WatchLastGame"}}]),
        # The card, over a shade that darkens the whole view (the HUD band and counters stay above
        # it), so that nothing of the floors shows at the card's edges.
        ui("dead_background", anchor="center", position=[0, PANEL_Y], active=False, order=ORDER_PANEL,
           sprite=sprite("panel.svg", *PANEL_SIZE),
           scripts=[{"class": "OfferAvailability", "fields": {
               "advert_unavailable": "respawn_unavailable", "emerald_unavailable": "respawn_1_unavailable",
               "advert_caption": "respawn_caption", "emerald_caption": "respawn_1_caption"}}],
           children=[
               # The whole view of the tallest phone (9:21), centred on the screen.
               ui("dead_shade", position=[0, -PANEL_Y], order=ORDER_SHADE,
                  sprite=sprite("fill.svg", 1100, 2540, colour="#0a0818f0")),
               on_card("dead_score_caption", -SCORES_X, SCORES_CAPTION_Y, "SCORE", 44, [420, 60], SOFT),
               on_card("dead_score", -SCORES_X, SCORES_Y, "0", 100, [420, 120]),
               on_card("dead_best_caption", SCORES_X, SCORES_CAPTION_Y, "BEST", 44, [420, 60], SOFT),
               on_card("dead_best", SCORES_X, SCORES_Y, "0", 100, [420, 120], GOLD),
               on_card("dead_new_best", 0, NEW_BEST_Y, "NEW BEST", 52, [600, 70], MINT, active=False),
               on_card("dead_title", TITLE_X, TITLE_Y, "CONTINUE?", 76, [600, 100], GOLD),
               caption("respawn_caption", "WATCH AN ADVERT", ADVERT_Y - CAPTION_BELOW),
               caption("respawn_1_caption", "YOU HAVE NO EMERALDS", EMERALD_Y - CAPTION_BELOW),
               ui("play_again", position=[0, PLAY_AGAIN_Y - PANEL_Y], order=ORDER_PANEL_ITEM, scale=pa,
                  sound=True, sprite=sprite("button_play_again.svg", pw, ph),
                  collider={"shape": "box", "size": [pw, ph]},
                  scripts=[{"class": "PlayAgain", "fields": {"respawn": "respawn", "respawn_1": "respawn_1",
                                                             "click": "click"}}],
                  children=[ui("play_again_text", order=ORDER_PANEL_TEXT,
                               label=label("PLAY AGAIN", r4(90 / pa), [r4(720 / pa), r4(120 / pa)]))]),
               # Shown by PanelScores where the game just played can be watched again.
               ui("WatchLastGame", position=[WATCH_X, DECLINE_Y - PANEL_Y], order=ORDER_PANEL_ITEM, scale=wa,
                  sound=True, sprite=sprite("button_no_thanks.svg", ww, wh),
                  collider={"shape": "box", "size": [ww, wh]},
                  scripts=[{"class": "WatchLastGame", "fields": {"respawn": "respawn", "respawn_1": "respawn_1",
                                                                 "click": "click"}}],
                  children=[ui("watch_last_text", order=ORDER_PANEL_TEXT,
                               label=label("WATCH", r4(46 / wa), [r4(170 / wa), r4(80 / wa)]))]),
           ]),
        ui("hearth", anchor="center", position=[HEART_X, TITLE_Y], active=False, order=ORDER_PANEL_ITEM,
           sprite=sprite("heart.svg", HEART_SIZE, HEART_SIZE)),
        ui("respawn", anchor="center", position=[0, ADVERT_Y], active=False, order=ORDER_PANEL_ITEM, scale=ra,
           sound=True, sprite=sprite("button_respawn_ad.svg", rw, rh), collider={"shape": "box", "size": [rw, rh]},
           scripts=[{"class": "respawn_button", "fields": RESPAWN_FIELDS}],
           children=[veil("respawn_unavailable", "button_respawn_ad.svg", rw, rh)]),
        ui("respawn_1", anchor="center", position=[0, EMERALD_Y], active=False, order=ORDER_PANEL_ITEM, scale=ea,
           sound=True, sprite=sprite("button_respawn_emerald.svg", ew, eh), collider={"shape": "box", "size": [ew, eh]},
           scripts=[{"class": "respawn_1_button", "fields": RESPAWN_FIELDS}],
           children=[ui("respawn_1_price", position=[r4(PRICE_X / ea), 0], order=ORDER_PANEL_TEXT,
                        label=label(str(RESPAWN_PRICE), r4(PRICE_SIZE / ea),
                                    [r4(PRICE_BOX[0] / ea), r4(PRICE_BOX[1] / ea)])),
                     veil("respawn_1_unavailable", "button_respawn_emerald.svg", ew, eh)]),
        ui("no_thanks", anchor="center", position=[0, DECLINE_Y], active=False, order=ORDER_PANEL_ITEM, scale=na,
           sound=True, sprite=sprite("button_no_thanks.svg", nw, nh), collider={"shape": "box", "size": [nw, nh]},
           scripts=[{"class": "no_thanks", "fields": {"click_L": "click"}}],
           children=[ui("no_thanks_text", order=ORDER_PANEL_TEXT,
                        label=label("NO THANKS", r4(52 / na), [r4(400 / na), r4(84 / na)]))]),
    ]


# The pause menu's objects as its buttons' fields name them; button_1 and button_2 are the steering
# controls, hidden while the menu is open.
PAUSE_MENU_FIELDS = {"restart": "button_restart", "quit": "button_quit", "background": "pause_background",
                     "button_1": "left_control", "button_2": "right_control"}
RESPAWN_FIELDS = dict({"ball": "Ball", "dead_background": "dead_background", "respawn": "respawn",
                       "respawn_1": "respawn_1", "hearth": "hearth", "no_thanks": "no_thanks",
                       "pause_button": "Button_pause", "respawnA": "respawnA"},
                      **{f"ball_{n}": f"ball_{n}" for n in SKINS})


def pause_menu():
    """The backdrop with continue, restart and quit; Button_pause_2 on the backdrop resumes too."""
    def button(cls, image, y, w, h, **kw):
        s = released_scale(cls)
        fields = kw.pop("fields", {})
        return ui(cls, anchor="center", position=[0, y], active=False, order=41, scale=s,
                  sprite=sprite(image, r4(w / s), r4(h / s)), collider={"shape": "box", "size": [r4(w / s), r4(h / s)]},
                  scripts=[{"class": cls, "fields": fields}], **kw)
    s2 = released_scale("Button_pause_2")
    return [
        ui("pause_background", anchor="center", active=False, order=40, sprite=sprite("panel.svg", 900, 1100),
           children=[
               ui("pause_title", position=[0, 400], order=41, label=label("PAUSED", 96, [700, 130], GOLD)),
               ui("Button_pause_2", position=[330, 430], order=42, scale=s2,
                  sprite=sprite("button_resume.svg", r4(110 / s2), r4(110 / s2)),
                  collider={"shape": "box", "size": [r4(110 / s2), r4(110 / s2)]},
                  scripts=[{"class": "Button_pause_2",
                            "fields": dict(PAUSE_MENU_FIELDS, pause_button_1="Button_pause",
                                           continued="button_continued")}]),
           ]),
        button("button_continued", "button_continue.svg", 150, 420, 210, keys=["escape"], fields=PAUSE_MENU_FIELDS),
        button("button_restart", "button_restart.svg", -120, 420, 210),
        button("button_quit", "button_quit.svg", -390, 420, 210),
    ]


# A recorded game played back in this scene: the "REPLAY" mark under the HUD band, the close
# button in the bottom right corner (Back closes it too) and, where the device shares recordings,
# save and share in the bottom left; all hidden until PlaybackScreen shows them, over everything
# else, and tagged as the playback's controls, which alone take the player's touches.
ORDER_PLAYBACK = 60
PLAYBACK_CONTROL = "PlaybackControl"
PLAYBACK_Y = 110  # from the bottom edge to the controls' centres


def playback_screen():
    def control(cls, anchor, x, size, image, **kw):
        return ui(cls, anchor=anchor, position=[x, PLAYBACK_Y], active=False, order=ORDER_PLAYBACK,
                  tag=PLAYBACK_CONTROL, scale=released_scale(cls), sound=True, sprite=sprite(image, *size),
                  collider={"shape": "box", "size": list(size)},
                  scripts=[{"class": cls, "fields": {"click": "click"}}], **kw)

    def worded(cls, x, text):
        return control(cls, "bottom_left", x, (240, 110), "button_no_thanks.svg", children=[
            ui(f"{cls}_text", order=ORDER_PLAYBACK + 1, label=label(text, 44, [200, 70]))])

    return [
        ui("playback_screen", scripts=[{"class": "PlaybackScreen", "fields": {
            "mark": "playback_mark", "close": "PlaybackClose", "save": "PlaybackSave", "share": "PlaybackShare"}}]),
        ui("playback_mark", anchor="top", position=[0, -320], active=False, order=ORDER_PLAYBACK,
           sprite=sprite("fill.svg", 320, 100, colour="#0a0818c0"),
           children=[ui("playback_mark_text", order=ORDER_PLAYBACK + 1, label=label("REPLAY", 64, [300, 90], GOLD))]),
        control("PlaybackClose", "bottom_right", -100, (130, 130), "button_close.svg", keys=["escape"]),
        worded("PlaybackSave", 150, "SAVE"),
        worded("PlaybackShare", 410, "SHARE"),
    ]


def scene(out):
    data = {
        "// tuning": ("Tuning (see docs/tuning.md): gravity -30, ball r 0.45 mass 1, kick (5, 14): one tap from rest "
               "gives 14 u/s, a second tap while rising passes 20, a booster on top of that passes 30."),
        "scene": 3, "title": "game", "background": "#1b1530", "gravity": [0, GRAVITY], "cull_reach": CULL_REACH,
        "objects": [ball(), follower()] + saws() + [height_record(), steering_hint()] + steering() + [tap_to_go()]
                   + hud() + death_panel() + pause_menu() + playback_screen(),
    }
    out.write("scene_3.json", data)


if __name__ == "__main__":
    out = Output.from_command_line(__file__)
    floor_sets(out)
    debris(out)
    scene(out)
