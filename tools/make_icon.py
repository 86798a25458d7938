#!/usr/bin/env python3
"""Writes the application icon (Tarnwick.ico).

    make_icon.py OUT

A teal rounded badge with a light rim and a gold "T", at 48, 32 and 16
pixels, each a 32-bit BGRA DIB with an AND mask for old renderers. Drawn
with 4 x 4 supersampling for smooth edges; the output is byte-for-byte
reproducible.
"""

import os
import struct
import sys

SIZES = (48, 32, 16)
SAMPLES = 4

RIM = (0x8F, 0xD3, 0xE0)
BADGE_TOP = (0x16, 0x7A, 0x98)
BADGE_BOTTOM = (0x0B, 0x3A, 0x55)
GLYPH = (0xF4, 0xC4, 0x4E)
SHADOW = (0x04, 0x16, 0x22)


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_glyph(x, y):
    """The "T": a crossbar and a stem, in unit coordinates."""
    return (0.24 <= x <= 0.76 and 0.22 <= y <= 0.37) or (0.42 <= x <= 0.58 and 0.22 <= y <= 0.80)


def sample(x, y):
    """Colour and opacity at a point of the unit square (y downwards)."""
    if not in_rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.22):
        return (0, 0, 0), 0.0
    if not in_rounded_rect(x, y, 0.09, 0.09, 0.91, 0.91, 0.17):
        return RIM, 1.0
    if in_glyph(x, y):
        return GLYPH, 1.0
    t = (y - 0.09) / 0.82
    colour = tuple(a + (b - a) * t for a, b in zip(BADGE_TOP, BADGE_BOTTOM))
    if in_glyph(x - 0.04, y - 0.04):
        colour = tuple(c * 0.45 + s * 0.55 for c, s in zip(colour, SHADOW))
    return colour, 1.0


def render(size):
    """Rows top to bottom of (b, g, r, a) tuples, straight (not premultiplied) alpha."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            alpha = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    (r, g, b), a = sample((px + (sx + 0.5) / SAMPLES) / size,
                                          (py + (sy + 0.5) / SAMPLES) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    alpha += a
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (round(c / alpha) for c in acc)
                row.append((b, g, r, round(255 * alpha / n)))
        rows.append(row)
    return rows


def dib(size):
    rows = render(size)
    mask_stride = (size + 31) // 32 * 4
    pixels = b"".join(bytes(v for px in row for v in px) for row in reversed(rows))
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + bytes(mask)


def build_icon():
    images = [dib(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_icon.py OUT\n")
        return 2
    out = argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(build_icon())
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
