#!/usr/bin/env python3
"""The scene check that what is drawn of a button is where a tap reaches it (scripts/touch_areas.py):
each rule on small scenes made here, the challenge board's old badge, and the game's own scenes."""
import copy
import json
import pathlib
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
import make_challenges  # noqa: E402
import touch_areas  # noqa: E402

FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"


def ui(name, **kw):
    o = {"name": name, "layer": "ui"}
    o.update(kw)
    return o


def box(w, h, **kw):
    return dict({"shape": "box", "size": [w, h]}, **kw)


def sprite(w, h):
    return {"image": "art/panel.svg", "size": [w, h]}


def label(text, size=40, box_w=600):
    return {"text": text, "size": size, "box": [box_w, 60]}


def button(name, w, h, **kw):
    return ui(name, sprite=sprite(w, h), collider=box(w, h), **kw)


def rules_failed(objects, file_name="fixture.json"):
    """The rules (the word before the colon) that fail on a scene of these objects."""
    found = touch_areas.faults({"objects": objects}, file_name)
    return sorted({f.split(": ")[1] for f in found})


class Rules(unittest.TestCase):
    def test_each_rule_on_small_scenes(self):
        cases = [
            ("a button and its children inside its touch area", [
                button("b", 300, 200, position=[0, 0], order=10, children=[
                    ui("b_text", position=[0, -40], order=11, label=label("GO")),
                    ui("b_light", position=[110, 60], order=11, sprite=sprite(60, 60)),
                ])], []),
            ("a child light over the button's corner", [
                button("b", 300, 200, order=10, children=[ui("b_light", position=[140, 90], order=11,
                                                            sprite=sprite(60, 60))])], ["inside"]),
            ("a caption wider than the touch area, as the font draws it", [
                button("b", 300, 200, order=10, children=[ui("b_text", position=[0, -40], order=11,
                                                            label=label("A CAPTION TOO WIDE"))])], ["inside"]),
            ("a caption below a round button", [
                ui("r", sprite=sprite(170, 170), collider={"shape": "circle", "radius": 85}, order=10,
                   children=[ui("r_text", position=[0, -130], label=label("TURN"))])], ["inside"]),
            ("round art in a round touch area", [
                ui("r", sprite=sprite(170, 170), collider={"shape": "circle", "radius": 85}, order=10)], []),
            ("a caption that is a second part of the touch area", [
                ui("r", sprite=sprite(170, 170), order=10,
                   colliders=[{"shape": "circle", "radius": 85}, box(300, 70, offset=[0, -130])],
                   children=[ui("r_text", position=[0, -130], label=label("TURN", 48, 300))])], []),
            ("a scaled button: its children and touch area scale together", [
                button("b", 300, 200, scale=0.5, order=10, children=[
                    ui("b_light", position=[80, 60], scale=[2, 1], order=11, sprite=sprite(60, 60))])], []),
            ("a badge of another object drawn over the button's edge", [
                button("b", 300, 200, order=10),
                ui("badge", position=[0, 100], order=20, sprite=sprite(160, 60))], ["loose"]),
            ("the same badge wholly on the button", [
                button("b", 300, 200, order=10),
                ui("badge", position=[0, 60], order=20, sprite=sprite(160, 60))], []),
            ("the badge drawn under the button", [
                button("b", 300, 200, order=10),
                ui("badge", position=[0, 100], order=5, sprite=sprite(160, 60))], []),
            ("a backdrop drawn over all of a button", [
                button("b", 300, 200, order=10),
                ui("backdrop", order=20, sprite=sprite(900, 900))], []),
            ("a touch area bigger than its art, over another button's art and taking the touch", [
                button("a", 300, 200, position=[0, 0], order=10),
                ui("b", position=[0, 250], order=11, sprite=sprite(300, 200), collider=box(300, 400))],
             ["stolen"]),
            ("the same touch area under the other button", [
                button("a", 300, 200, position=[0, 0], order=11),
                ui("b", position=[0, 250], order=10, sprite=sprite(300, 200), collider=box(300, 400))], []),
            ("a cover drawn over a button, taking its touch", [
                button("a", 200, 200, order=10),
                button("cover", 300, 300, order=20)], []),
            ("a button under a later one of the same order, whose art is under its label", [
                button("a", 300, 200, order=10, children=[ui("a_text", order=12, label=label("A"))]),
                button("b", 300, 200, position=[0, 20], order=10, children=[ui("b_text", order=11,
                                                                               label=label("B"))])],
             ["stolen"]),
            ("a stack of cards shown one at a time", [
                ui("row", children=[button(f"card_{i}", 300, 200, active=False, order=10, children=[
                    ui(f"card_{i}_text", order=11, label=label(f"CARD {i}"))]) for i in range(3)])], []),
            ("a touch area that draws nothing: the hint on it is free to lie anywhere", [
                ui("left", anchor="left", position=[270, 0], collider=box(540, 1920), order=1, children=[
                    ui("hint", position=[300, 0], order=4, sprite=sprite(200, 200))])], []),
            ("a badge at the centre hanging out of a button at the top, once the screen is the tallest", [
                button("b", 300, 600, anchor="top", position=[0, -400], order=10),
                ui("badge", anchor="center", position=[0, 580], order=20, sprite=sprite(60, 60))], ["loose"]),
            ("a button at the foot of the screen hanging past its edge", [
                button("b", 300, 200, anchor="bottom", position=[0, 60], order=10)], ["offscreen"]),
            ("a caption cut by the side of the screen", [
                ui("caption", anchor="left", position=[100, 0], label=label("A CAPTION", 48, 600))], ["offscreen"]),
            ("a shade over all of the screen that takes the touch beside a panel", [
                button("shade", 1100, 2540, order=10)], []),
            ("a world-sized backdrop that draws past the screen but takes no touch", [
                ui("backdrop", sprite=sprite(1100, 2540))], []),
        ]
        for what, objects, rules in cases:
            with self.subTest(what):
                self.assertEqual(rules_failed(objects), rules)

    def test_the_badge_at_the_centre_fails_on_the_tallest_screen_only(self):
        objects = [button("b", 300, 600, anchor="top", position=[0, -400], order=10),
                   ui("badge", anchor="center", position=[0, 580], order=20, sprite=sprite(60, 60))]
        found = touch_areas.faults({"objects": objects})
        self.assertEqual(len(found), 1, found)
        self.assertIn("(on the tallest screen)", found[0])

    def test_panels_never_shown_together_are_not_checked_against_each_other(self):
        scene, first, second = next(
            (name, sorted(a)[0], sorted(b)[0]) for name, _why, a, b in touch_areas.APART)
        objects = [button(first, 300, 200, order=10), ui(second, position=[0, 100], order=20, sprite=sprite(160, 60))]
        self.assertEqual(rules_failed(objects, scene), [])
        self.assertEqual(rules_failed(objects, "another.json"), ["loose"])


class DeathPanel(unittest.TestCase):
    """Play again is the panel's button for the thumb: the biggest, in the lower half of the screen,
    a good deal more than a finger on the narrowest phone, on the shortest and the tallest screen."""

    def setUp(self):
        self.scene = json.loads((ROOT / "scenes" / "scene_3.json").read_text(encoding="utf-8"))

    def test_play_again_is_the_biggest_button_and_where_a_thumb_rests(self):
        others = ["respawn", "respawn_1", "no_thanks"]
        for aspect_name, aspect in touch_areas.ASPECTS:
            with self.subTest(aspect_name):
                _x, y, w, h = touch_areas.touch_area(self.scene, "play_again", aspect)
                self.assertGreaterEqual(touch_areas.points_on_smallest_phone(min(w, h)), 1.5 * touch_areas.FINGER)
                self.assertLess(y, 0, "in the lower half of the screen")
                for other in others:
                    _ox, _oy, ow, oh = touch_areas.touch_area(self.scene, other, aspect)
                    self.assertGreater(w * h, 2 * ow * oh, other)

    def test_the_panel_and_its_scores_are_checked_with_the_other_buttons(self):
        # What the rules see of the panel: play again and the score labels, on the panel's backdrop.
        names = {n.name for n in touch_areas.lay_out(self.scene, touch_areas.screen_of(9 / 16))}
        for name in ["play_again", "play_again_text", "dead_score", "dead_best", "dead_new_best"]:
            self.assertIn(name, names)
        moved = copy.deepcopy(self.scene)
        backdrop = next(o for o in moved["objects"] if o["name"] == "dead_background")
        play_again = next(c for c in backdrop["children"] if c["name"] == "play_again")
        play_again["position"][1] -= 400  # down past the foot of the shortest screen
        found = touch_areas.faults(moved, "scene_3.json")
        self.assertTrue(found)
        self.assertTrue(all("play_again" in f for f in found), found)
        self.assertTrue(any(f.startswith("scene_3.json: offscreen: play_again's") for f in found), found)


class ChallengeBoard(unittest.TestCase):
    def setUp(self):
        self.old = json.loads((FIXTURES / "badge_over_the_edge.json").read_text(encoding="utf-8"))

    def test_the_old_badge_hangs_over_the_cards_edge(self):
        found = touch_areas.faults(self.old, "badge_over_the_edge.json")
        self.assertTrue(found)
        for f in found:
            self.assertIn("loose: challenge1_true_badge", f)
            self.assertIn("outside the touch area of score_50_points", f)
        self.assertEqual(len(found), 2, "the badge and its words, once for the stack of cards")

    def test_the_badge_where_the_board_puts_it_now_passes(self):
        moved = copy.deepcopy(self.old)
        badge = moved["objects"][0]["children"][0]
        badge["position"] = make_challenges.BADGE_AT
        badge["sprite"]["size"] = list(make_challenges.BADGE)
        badge["children"][0]["label"].update({"size": 30, "box": [make_challenges.BADGE[0] - 24, 48]})
        self.assertEqual(touch_areas.faults(moved, "badge_over_the_edge.json"), [])


class GameScenes(unittest.TestCase):
    def test_every_scene_of_the_game_passes(self):
        scenes = sorted((ROOT / "scenes").glob("scene_*.json"))
        self.assertGreater(len(scenes), 0)
        for path in scenes:
            with self.subTest(path.name):
                self.assertEqual(touch_areas.faults(json.loads(path.read_text(encoding="utf-8")), path.name), [])


if __name__ == "__main__":
    unittest.main()
