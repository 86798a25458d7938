#!/usr/bin/env python3
"""Writes the game window's title-bar skin (TitleSkin.bmp).

    make_title_skin.py OUT

A 260 x 120, 24-bit bitmap. The window copies fixed regions out of it, so
the positions below are part of the client's contract with its artwork:

    background strip   (8, 0, 3 x 27), stretched over the whole title bar
    buttons, normal    row y = 35 (Settings: y = 39)
    buttons, hover     row y = 64 (Settings: y = 60)
    buttons, pressed   row y = 93 (Settings: y = 81), kept for completeness

Every button cell is drawn on the same dark bronze gradient as the strip, at
the height where the window places it (Settings sits 4 pixels lower), so the
cells blend into the bar wherever the hover highlight does not cover them.
Glyphs are drawn at 4 x 4 supersampling per cell; the output is
byte-for-byte reproducible.
"""

import math
import os
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 260, 120
SCALE = 4

# Dark bronze, matching the window's inner frame colour RGB(125, 104, 41).
BAR_TOP = (74, 60, 26)
BAR_BOTTOM = (28, 22, 9)
BAR_HIGHLIGHT = (125, 104, 41)  # the bar's first row
SHEET = (40, 40, 40)  # unused parts of the sheet

GLYPH = (226, 214, 178)
GLYPH_HOVER = (255, 255, 255)
HOVER_FILL = (125, 104, 41)
PRESSED_FILL = (92, 76, 30)
CLOSE_HOVER_FILL = (196, 43, 28)
CLOSE_PRESSED_FILL = (150, 30, 20)
SOUND_OFF_MARK = (222, 90, 60)

BAR_ROWS = 27
STRIP = (8, 0, 3, BAR_ROWS)

# name: (x, width, height, top of the cell within the title bar)
BUTTONS = {
    "minimize": (0, 29, 26, 0),
    "maximize": (28, 28, 26, 0),
    "restore": (56, 28, 26, 0),
    "close": (84, 33, 26, 0),
    "settings": (120, 44, 19, 4),
    "sound_off": (167, 28, 26, 0),
    "sound_on": (196, 28, 26, 0),
    "hide": (225, 28, 26, 0),
}
# Rows of the three states for the 26-pixel buttons and for Settings.
STATE_ROWS = {"normal": 35, "hover": 64, "pressed": 93}
SETTINGS_ROWS = {"normal": 39, "hover": 60, "pressed": 81}


def bar_colour(y):
    """Colour of title-bar row y (0 = top)."""
    if y <= 0:
        return BAR_HIGHLIGHT
    t = min(max((y - 1) / (BAR_ROWS - 2), 0.0), 1.0)
    return tuple(round(a + (b - a) * t) for a, b in zip(BAR_TOP, BAR_BOTTOM))


def cell_background(width, height, top):
    """The bar's gradient as it lies behind a cell, at full resolution."""
    cell = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(cell)
    for y in range(height):
        draw.line([0, y, width - 1, y], fill=bar_colour(top + y))
    return cell


def draw_glyph(draw, name, w, h, colour):
    """Draws a button's symbol on a canvas of w x h (already scaled)."""
    s = SCALE
    line = 2 * s
    cx, cy = w / 2, h / 2
    if name == "minimize":
        draw.rectangle([cx - 5 * s, cy + 3 * s, cx + 5 * s, cy + 5 * s - 1], fill=colour)
    elif name == "maximize":
        draw.rectangle([cx - 5 * s, cy - 5 * s, cx + 5 * s, cy + 5 * s], outline=colour, width=line)
        draw.rectangle([cx - 5 * s, cy - 5 * s, cx + 5 * s, cy - 3 * s], fill=colour)
    elif name == "restore":
        # The window behind shows only its top and right edges.
        draw.line([cx - 2 * s, cy - 2 * s, cx - 2 * s, cy - 6 * s + s, cx + 6 * s - s, cy - 6 * s + s,
                   cx + 6 * s - s, cy + 2 * s - s, cx + 2 * s, cy + 2 * s - s], fill=colour, width=line)
        draw.rectangle([cx - 6 * s, cy - 2 * s, cx + 2 * s, cy + 6 * s], outline=colour, width=line)
    elif name == "close":
        d = 5 * s
        draw.line([cx - d, cy - d, cx + d, cy + d], fill=colour, width=line + s // 2)
        draw.line([cx - d, cy + d, cx + d, cy - d], fill=colour, width=line + s // 2)
    elif name == "settings":
        # A wrench head on a handle, then a small down arrow: a menu.
        gx, gy = 15 * s, cy
        draw.ellipse([gx - 5 * s, gy - 5 * s, gx + 5 * s, gy + 5 * s], outline=colour, width=line)
        for k in range(8):
            a = k * math.pi / 4
            x0, y0 = gx + math.cos(a) * 5 * s, gy + math.sin(a) * 5 * s
            x1, y1 = gx + math.cos(a) * 7 * s, gy + math.sin(a) * 7 * s
            draw.line([x0, y0, x1, y1], fill=colour, width=line)
        ax = 31 * s
        draw.polygon([(ax - 4 * s, cy - 2 * s), (ax + 4 * s, cy - 2 * s), (ax, cy + 3 * s)], fill=colour)
    elif name in ("sound_on", "sound_off"):
        bx = cx - 6 * s
        draw.polygon([(bx, cy - 2 * s), (bx + 3 * s, cy - 2 * s), (bx + 7 * s, cy - 6 * s),
                      (bx + 7 * s, cy + 6 * s), (bx + 3 * s, cy + 2 * s), (bx, cy + 2 * s)], fill=colour)
        if name == "sound_on":
            for r in (4, 7):
                draw.arc([bx + 7 * s - r * s, cy - r * s, bx + 7 * s + r * s, cy + r * s], -50, 50,
                         fill=colour, width=line)
        else:
            mx = bx + 12 * s
            draw.line([mx - 3 * s, cy - 3 * s, mx + 3 * s, cy + 3 * s], fill=SOUND_OFF_MARK, width=line)
            draw.line([mx - 3 * s, cy + 3 * s, mx + 3 * s, cy - 3 * s], fill=SOUND_OFF_MARK, width=line)
    elif name == "hide":
        # A chevron sinking onto a tray bar.
        draw.line([cx - 5 * s, cy - 5 * s, cx, cy, cx + 5 * s, cy - 5 * s], fill=colour, width=line, joint="curve")
        draw.rectangle([cx - 6 * s, cy + 4 * s, cx + 6 * s, cy + 6 * s - 1], fill=colour)
    else:
        raise ValueError(name)


def render_cell(name, state):
    x, w, h, top = BUTTONS[name]
    big = cell_background(w, h, top).resize((w * SCALE, h * SCALE), Image.NEAREST)
    draw = ImageDraw.Draw(big)
    if state != "normal":
        if name == "close":
            fill = CLOSE_HOVER_FILL if state == "hover" else CLOSE_PRESSED_FILL
            draw.rectangle([0, 0, w * SCALE - 1, h * SCALE - 1], fill=fill)
        else:
            fill = HOVER_FILL if state == "hover" else PRESSED_FILL
            inset = SCALE
            draw.rounded_rectangle([inset, inset, w * SCALE - 1 - inset, h * SCALE - 1 - inset],
                                   radius=4 * SCALE, fill=fill)
    elif name == "settings":
        # Settings reads as a small pill even at rest.
        draw.rounded_rectangle([0, 0, w * SCALE - 1, h * SCALE - 1], radius=8 * SCALE,
                               outline=BAR_HIGHLIGHT, width=SCALE)
    colour = GLYPH if state == "normal" else GLYPH_HOVER
    draw_glyph(draw, name, w * SCALE, h * SCALE, colour)
    # Box averaging keeps untouched background pixels exactly the bar's
    # colour, so no seam shows where a button meets the stretched strip.
    return big.resize((w, h), Image.BOX)


def build_skin():
    image = Image.new("RGB", (WIDTH, HEIGHT), SHEET)
    sx, sy, sw, sh = STRIP
    image.paste(cell_background(sw, sh, 0), (sx, sy))
    for state in ("normal", "hover", "pressed"):
        # Left to right, so that the shared column 28 (Minimize's last and
        # Maximize's first) ends as Maximize's rim, which is bar-coloured in
        # the normal row either way.
        for name in BUTTONS:
            x, _, _, _ = BUTTONS[name]
            y = SETTINGS_ROWS[state] if name == "settings" else STATE_ROWS[state]
            image.paste(render_cell(name, state), (x, y))
    return image


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_title_skin.py OUT\n")
        return 2
    out = argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    build_skin().save(tmp, format="BMP")
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
