"""The title-bar skin generator: the game window copies fixed regions out of
bitmap 134, so the file must be a plain 260 x 120, 24-bit DIB whose regions
hold what the window expects there. Read with a small parser of our own,
not with the library that wrote it."""

import struct
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tools" / "make_title_skin.py"

WIDTH, HEIGHT = 260, 120

# The regions the window draws from: (x, y, width, height), normal and hover.
BUTTONS = {
    "minimize": ((0, 35, 29, 26), (0, 64, 29, 26)),
    "maximize": ((28, 35, 28, 26), (28, 64, 28, 26)),
    "restore": ((56, 35, 28, 26), (56, 64, 28, 26)),
    "close": ((84, 35, 33, 26), (84, 64, 33, 26)),
    "settings": ((120, 39, 44, 19), (120, 60, 44, 19)),
    "sound_off": ((167, 35, 28, 26), (167, 64, 28, 26)),
    "sound_on": ((196, 35, 28, 26), (196, 64, 28, 26)),
    "hide": ((225, 35, 28, 26), (225, 64, 28, 26)),
}
STRIP = (8, 0, 3, 27)
# Where the window puts each button's top edge within the title bar.
TOP_IN_BAR = {"settings": 4}


class Bitmap:
    def __init__(self, data):
        self.data = data
        magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data)
        assert magic == b"BM" and size == len(data)
        header = struct.unpack_from("<IiiHHIIiiII", data, 14)
        self.header_size, self.width, self.height, planes, self.bits, self.compression = header[:6]
        assert planes == 1
        self.offset = offset
        self.stride = (self.width * self.bits // 8 + 3) // 4 * 4

    def pixel(self, x, y):
        """(r, g, b) at x, y with y downwards; the rows are stored bottom-up."""
        at = self.offset + (self.height - 1 - y) * self.stride + x * 3
        b, g, r = self.data[at:at + 3]
        return (r, g, b)

    def region(self, rect):
        x0, y0, w, h = rect
        return [[self.pixel(x, y) for x in range(x0, x0 + w)] for y in range(y0, y0 + h)]


def luminance(rgb):
    r, g, b = rgb
    return 0.299 * r + 0.587 * g + 0.114 * b


def generate(path):
    subprocess.run([sys.executable, str(GENERATOR), str(path)], check=True)
    return path.read_bytes()


@pytest.fixture(scope="module")
def bmp(tmp_path_factory):
    return Bitmap(generate(tmp_path_factory.mktemp("skin") / "skin.bmp"))


def test_plain_24_bit_dib_of_260_by_120_and_reproducible(tmp_path):
    data = generate(tmp_path / "a.bmp")
    assert generate(tmp_path / "b.bmp") == data
    bmp = Bitmap(data)
    # LoadBitmap takes a bottom-up BITMAPINFOHEADER DIB without compression.
    assert (bmp.header_size, bmp.width, bmp.height, bmp.bits, bmp.compression) == (40, WIDTH, HEIGHT, 24, 0)
    assert len(data) == bmp.offset + bmp.stride * HEIGHT


def test_background_strip_stretches_without_stripes_and_carries_white_text(bmp):
    rows = bmp.region(STRIP)
    for y, row in enumerate(rows):
        assert len(set(row)) == 1, f"strip row {y} is not uniform across its width"
    # The title is drawn in white over rows 7 and below: the bar stays dark there.
    for y in range(7, 27):
        assert luminance(rows[y][0]) < 100, y


def test_button_cells_blend_into_the_bar_at_rest(bmp):
    """A resting button's rim has the bar's colour at the row where the window
    puts it, so no box shows around it."""
    strip = [row[0] for row in bmp.region(STRIP)]
    for name, (normal, _) in BUTTONS.items():
        if name == "settings":
            continue  # drawn as a pill with its own outline
        top = TOP_IN_BAR.get(name, 0)
        cell = bmp.region(normal)
        w, h = normal[2], normal[3]
        for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1), (w // 2, 0), (w // 2, h - 1)):
            assert cell[y][x] == strip[top + y], (name, x, y)


def test_every_region_shows_a_glyph_and_states_differ(bmp):
    cells = {}
    for name, (normal, hover) in BUTTONS.items():
        for state, rect in (("normal", normal), ("hover", hover)):
            cell = bmp.region(rect)
            cells[name, state] = cell
            brightest = max(luminance(p) for row in cell for p in row)
            assert brightest > 180, (name, state)
        assert cells[name, "normal"] != cells[name, "hover"], name
    # Images that stand for different states of one button must differ.
    assert cells["sound_on", "normal"] != cells["sound_off", "normal"]
    assert cells["maximize", "normal"] != cells["restore", "normal"]
