"""The small pieces every scene writer uses: UI objects, sprites, labels, saving JSON."""
import json

WHITE = "#ffffff"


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


def write_json(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(data, ensure_ascii=False, separators=(",", ":")) + "\n", encoding="utf-8")
