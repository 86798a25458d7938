"""The login artwork generator: the background's shape and slots, and strip
pictures that fit the slots the client's layout rectangles name."""

import importlib.util
import re
import struct
import subprocess
import sys
from pathlib import Path

import pytest

Image = pytest.importorskip("PIL.Image")

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tools" / "make_login_art.py"

# Slot order of the strip, with the file names the generator gives them.
ROLES = ("Official", "Recharge", "Forum", "Service", "Minimize", "Close")


def generator_module():
    spec = importlib.util.spec_from_file_location("make_login_art", GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def layout_rects():
    """The client's layout rectangles, read from its constant table."""
    source = next(ROOT.glob("src/**/ConstantTables.cpp")).read_text()
    body = source[source.index("kRects[kRectCount]"):]
    rects = re.findall(r"\{\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\s*\}", body)
    return [tuple(int(v) for v in r) for r in rects]


def generate(outdir):
    subprocess.run([sys.executable, str(GENERATOR), str(outdir)], check=True)
    return {p.name: p.read_bytes() for p in sorted(outdir.iterdir())}


@pytest.fixture(scope="module")
def art(tmp_path_factory):
    outdir = tmp_path_factory.mktemp("art")
    files = generate(outdir)
    background = Image.open(outdir / "LoginBackground.png")
    background.load()
    strips = {}
    for role in ROLES:
        for state in ("", "Hover"):
            img = Image.open(outdir / f"Strip{role}{state}.bmp")
            img.load()
            strips[role + state] = img
    return outdir, files, background, strips


def test_output_is_reproducible(art, tmp_path):
    _, files, _, _ = art
    assert generate(tmp_path) == files


def test_background_is_shaped_with_soft_edges(art):
    _, _, bg, _ = art
    assert bg.size == (800, 588) and bg.mode == "RGBA"
    alpha = bg.getchannel("A")
    w, h = bg.size
    # Corners are holes over a few pixels, not just the corner pixel.
    for cx, cy in ((0, 0), (w - 8, 0), (0, h - 8), (w - 8, h - 8)):
        assert all(alpha.getpixel((cx + x, cy + y)) == 0 for x in range(8) for y in range(8)), (cx, cy)
    for point in ((400, 300), (140, 124), (100, 400), (770, 330), (500, 540)):
        assert alpha.getpixel(point) == 255, point
    # Soft edge: along a row from the transparent margin into the panel the
    # opacity rises through translucent values, never falling back.
    row = [alpha.getpixel((x, 330)) for x in range(0, 60)]
    assert row[0] == 0 and row[-1] == 255
    assert row == sorted(row)
    assert sum(1 for a in row if 0 < a < 255) >= 4


def test_slots_lie_on_the_layout_rectangles(art):
    _, _, bg, strips = art
    module = generator_module()
    rects = layout_rects()[:6]
    assert [slot[2] for slot in module.SLOTS] == rects
    assert [slot[0] for slot in module.SLOTS] == list(ROLES)

    rgba = bg.load()

    def in_any(x, y):
        return any(l <= x < r and t <= y < b for l, t, r, b in rects)

    for role, (l, t, r, b) in zip(ROLES, rects):
        normal = strips[role].load()
        # The slot's frame in the picture is the button's own frame, pixel
        # for pixel, where no other slot overlaps it.
        frame = [(x, t) for x in range(l, r)] + [(x, b - 1) for x in range(l, r)] + \
                [(l, y) for y in range(t, b)] + [(r - 1, y) for y in range(t, b)]
        for x, y in frame:
            others = [o for o in rects if o != (l, t, r, b) and o[0] <= x < o[2] and o[1] <= y < o[3]]
            if others:
                continue
            assert rgba[x, y][3] == 255, (role, x, y)
            assert rgba[x, y][:3] == normal[x - l, y - t], (role, x, y)
        # Just outside the slot a dark ring, unlike the slot's edge.
        ring = [(x, t - 1) for x in range(l, r)] + [(x, b) for x in range(l, r)] + \
               [(l - 1, y) for y in range(t, b)] + [(r, y) for y in range(t, b)]
        for x, y in ring:
            if not in_any(x, y):
                assert rgba[x, y][:3] == module.SLOT_RING, (role, x, y)


def test_strip_pictures_fit_their_slots(art):
    outdir, _, _, strips = art
    rects = layout_rects()[:6]
    for role, (l, t, r, b) in zip(ROLES, rects):
        normal, hover = strips[role], strips[role + "Hover"]
        assert normal.size == hover.size == (r - l, b - t), role
        assert normal.mode == hover.mode == "RGB", role
        assert normal.tobytes() != hover.tobytes(), role
        for img in (normal, hover):
            # The colour key of the dialogs would cut a hole in the button.
            assert (0, 255, 0) not in set(img.getdata()), role
        # A plain 24-bit DIB with the classic header, as windres and
        # LoadBitmap take it.
        data = (outdir / f"Strip{role}.bmp").read_bytes()
        assert data[:2] == b"BM"
        header, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
        assert (header, width, height, planes, bits, compression) == (40, r - l, b - t, 1, 24, 0)
    assert (68, 25) == strips["Official"].size and (16, 15) == strips["Close"].size
