#!/usr/bin/env python3
"""Writes the login window's artwork.

    make_login_art.py OUTDIR

OUTDIR receives:
  LoginBackground.png   800 x 588 RGBA: the background window's whole look.
                        A dark panel with a gold rim and a round crest, a soft
                        translucent shadow around it and fully transparent
                        corners, so that the shape shows on any desktop. The
                        six strip slots and the page frame are drawn where
                        the layout rectangles put them.
  Strip<Name>.bmp,      the strip's pictures, 24-bit, normal and hover:
  Strip<Name>Hover.bmp  68 x 25 links with their labels, 16 x 15 minimise
                        and close. A normal picture is the slot it covers
                        plus its label, so a button and its slot match.

No pixel of a strip picture is pure green (0, 255, 0): that is the dialog's
colour key and would punch a hole. Needs python3-pil and fonts-dejavu-core;
the output is byte-for-byte reproducible.
"""

import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

WIDTH, HEIGHT = 800, 588
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# Layout rectangles 0-5 of the client (left, top, right, bottom; right and
# bottom exclusive) and rectangle 6, the login page.
SLOTS = (
    ("Official", "Website", (298, 117, 366, 142)),
    ("Recharge", "Recharge", (374, 117, 442, 142)),
    ("Forum", "Forum", (585, 117, 653, 142)),
    ("Service", "Support", (660, 117, 728, 142)),
    ("Minimize", None, (718, 103, 734, 118)),
    ("Close", None, (738, 103, 754, 118)),
)
PAGE = (272, 153, 756, 513)

PANEL_TOP = (0x14, 0x3A, 0x4E)
PANEL_BOTTOM = (0x07, 0x16, 0x22)
RIM = (0xC9, 0x9A, 0x3A)
RIM_LIGHT = (0xF4, 0xC4, 0x4E)
HEADER = (0x0B, 0x26, 0x36)
SLOT_RING = (0x03, 0x0C, 0x12)
SLOT_TOP = (0x1E, 0x52, 0x6A)
SLOT_BOTTOM = (0x0C, 0x2C, 0x3E)
SLOT_EDGE = (0x3A, 0x7E, 0x96)
HOVER_TOP = (0x2E, 0x86, 0xA6)
HOVER_BOTTOM = (0x16, 0x4C, 0x66)
LABEL = (0xF4, 0xC4, 0x4E)
LABEL_HOVER = (0xFF, 0xFF, 0xFF)
PAGE_FILL = (0xF0, 0xEE, 0xE8)
SHADOW_ALPHA = 150
COLOUR_KEY = (0, 255, 0)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", (w, h))
    draw = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        draw.line([(0, y), (w - 1, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def shape_mask(scale=4):
    """The panel's shape, antialiased: a rounded panel and a round crest."""
    big = Image.new("L", (WIDTH * scale, HEIGHT * scale), 0)
    draw = ImageDraw.Draw(big)
    s = scale
    draw.rounded_rectangle([24 * s, 52 * s, 776 * s - 1, 560 * s - 1], radius=30 * s, fill=255)
    draw.ellipse([(140 - 104) * s, (124 - 104) * s, (140 + 104) * s - 1, (124 + 104) * s - 1], fill=255)
    return big.resize((WIDTH, HEIGHT), Image.BOX)


def slot_base(size, top=SLOT_TOP, bottom=SLOT_BOTTOM, edge=SLOT_EDGE):
    """What a slot shows with no label: a gradient with a one-pixel edge."""
    img = gradient(size, top, bottom)
    ImageDraw.Draw(img).rectangle([0, 0, size[0] - 1, size[1] - 1], outline=edge)
    return img


def draw_glyph(img, role, colour):
    w, h = img.size
    draw = ImageDraw.Draw(img)
    if role == "Minimize":
        draw.rectangle([4, h - 5, w - 5, h - 4], fill=colour)
    else:
        for d in (0, 1):
            draw.line([(4 + d, 4), (w - 5 + d - 1, h - 5)], fill=colour)
            draw.line([(w - 5 + d - 1, 4), (4 + d, h - 5)], fill=colour)


def strip_picture(role, label, size, hover):
    if hover:
        img = slot_base(size, HOVER_TOP, HOVER_BOTTOM, RIM_LIGHT)
    else:
        img = slot_base(size)
    colour = LABEL_HOVER if hover else LABEL
    if label is None:
        draw_glyph(img, role, colour)
    else:
        f = font("DejaVuSans-Bold.ttf", 10)
        draw = ImageDraw.Draw(img)
        left, top, right, bottom = draw.textbbox((0, 0), label, font=f)
        x = (size[0] - (right - left)) // 2 - left
        y = (size[1] - (bottom - top)) // 2 - top
        draw.text((x, y), label, font=f, fill=colour)
    # Antialiased text could in principle land on the colour key.
    px = img.load()
    for y in range(size[1]):
        for x in range(size[0]):
            if px[x, y] == COLOUR_KEY:
                px[x, y] = (0, 254, 0)
    return img


def rect_size(rect):
    return rect[2] - rect[0], rect[3] - rect[1]


def background():
    mask = shape_mask()

    # Soft translucent shadow around the panel, strongest at its edge.
    shadow = mask.filter(ImageFilter.GaussianBlur(7)).point(lambda a: a * SHADOW_ALPHA // 255)
    out = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    out.putalpha(shadow)

    panel = gradient((WIDTH, HEIGHT), PANEL_TOP, PANEL_BOTTOM).convert("RGBA")
    draw = ImageDraw.Draw(panel)

    # The crest: a gold ring with the game's initial, and the title below.
    draw.ellipse([44, 28, 236, 220], outline=RIM, width=3)
    draw.ellipse([56, 40, 224, 208], fill=(0x0E, 0x30, 0x44), outline=RIM_LIGHT, width=1)
    initial = font("DejaVuSerif-Bold.ttf", 104)
    box = draw.textbbox((0, 0), "S", font=initial)
    draw.text((140 - (box[0] + box[2]) // 2, 124 - (box[1] + box[3]) // 2), "S", font=initial, fill=RIM_LIGHT)
    title = font("DejaVuSerif-Bold.ttf", 30)
    box = draw.textbbox((0, 0), "Strathvane", font=title)
    draw.text((140 - (box[0] + box[2]) // 2, 250), "Strathvane", font=title, fill=RIM_LIGHT)
    small = font("DejaVuSans.ttf", 13)
    box = draw.textbbox((0, 0), "Kestrune", font=small)
    draw.text((140 - (box[0] + box[2]) // 2, 294), "Kestrune", font=small, fill=(0x8F, 0xD3, 0xE0))

    # Hills along the bottom of the left column.
    draw.polygon([(24, 540), (70, 450), (110, 490), (160, 400), (215, 480), (250, 440), (300, 520),
                  (330, 560), (24, 560)], fill=(0x0A, 0x22, 0x30))
    draw.polygon([(24, 560), (24, 530), (90, 500), (140, 530), (200, 470), (262, 520), (310, 560)],
                 fill=(0x05, 0x12, 0x1A))

    # The header band that carries the strip.
    draw.rounded_rectangle([262, 94, 766, 150], radius=8, fill=HEADER, outline=(0x1C, 0x4A, 0x60))

    # The page frame; the page itself covers its inside.
    draw.rectangle([PAGE[0] - 2, PAGE[1] - 2, PAGE[2] + 1, PAGE[3] + 1], outline=RIM)
    draw.rectangle([PAGE[0], PAGE[1], PAGE[2] - 1, PAGE[3] - 1], fill=PAGE_FILL)

    # Slots: a dark ring around each, then the slot itself (rings first, so
    # that overlapping slots keep their own pixels).
    for _, _, rect in SLOTS:
        draw.rectangle([rect[0] - 1, rect[1] - 1, rect[2], rect[3]], outline=SLOT_RING)
    for role, _, rect in SLOTS:
        panel.paste(slot_base(rect_size(rect)), rect[:2])

    # The rim: the outermost pixels of the shape, gold.
    inner = mask.filter(ImageFilter.MinFilter(5))
    rim = ImageChops.subtract(mask, inner)
    panel.paste(Image.new("RGBA", (WIDTH, HEIGHT), RIM + (255,)), (0, 0), rim)

    panel.putalpha(mask)
    return Image.alpha_composite(out, panel)


def save(img, path):
    tmp = path + ".tmp"
    if path.endswith(".png"):
        img.save(tmp, format="PNG", optimize=False)
    else:
        img.save(tmp, format="BMP")
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_login_art.py OUTDIR\n")
        return 2
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    save(background(), os.path.join(outdir, "LoginBackground.png"))
    for role, label, rect in SLOTS:
        size = rect_size(rect)
        save(strip_picture(role, label, size, False), os.path.join(outdir, "Strip%s.bmp" % role))
        save(strip_picture(role, label, size, True), os.path.join(outdir, "Strip%sHover.bmp" % role))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
