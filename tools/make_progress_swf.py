#!/usr/bin/env python3
"""Writes the update dialog's progress movie (ProgressBar.swf).

    make_progress_swf.py OUT

A compressed SWF 10 movie, 480 x 50 pixels at 24 fps, with one main frame
that stops. It holds the 160-frame bar clip "speedBarMC" (empty in frame 1,
full in frame 160) and an ActionScript 2 frame script that publishes
"flashGotoAndPlay" through the external interface:

    stop();
    speedBarMC.stop();
    flash.external.ExternalInterface.addCallback("flashGotoAndPlay", null,
        function (p) { var f = int(Number(p) * 160 / 100);
                       speedBarMC.gotoAndStop(Math.max(1, f)); });

Frame 0 does not exist: the player ignores gotoAndStop(0) and the bar would
stay where it was, so 0 % (a download that starts over) goes to the empty
first frame. The movie never calls its host. The output is byte-for-byte
reproducible.
"""

import os
import struct
import sys
import zlib

SWF_VERSION = 10
STAGE_W_PX, STAGE_H_PX = 480, 50
FRAME_RATE = 24
BAR_FRAMES = 160
TWIPS = 20

# Character ids.
TRACK_ID, BAR_ID, CLIP_ID = 1, 2, 3

# Colours (RGB).
BACKGROUND = (0x14, 0x1C, 0x26)
TRACK_FILL = (0x24, 0x31, 0x42)
TRACK_EDGE = (0x6C, 0x8E, 0xB0)
BAR_FILL = (0x2E, 0xB8, 0x4F)
BAR_SHINE = (0x9B, 0xEB, 0xAE)

# Geometry in pixels: the track, and the bar inside it with a 2 px margin.
TRACK = (10, 15, 470, 35)
BAR = (12, 17, 468, 33)

# Tag codes.
T_END, T_SHOW_FRAME, T_DEFINE_SHAPE, T_SET_BACKGROUND = 0, 1, 2, 9
T_DO_ACTION, T_PLACE_OBJECT2, T_DEFINE_SPRITE, T_FILE_ATTRIBUTES = 12, 26, 39, 69

# AVM1 opcodes.
A_STOP, A_MULTIPLY, A_DIVIDE, A_POP, A_TO_INTEGER = 0x07, 0x0C, 0x0D, 0x17, 0x18
A_GET_VARIABLE, A_TO_NUMBER, A_GET_MEMBER, A_CALL_METHOD = 0x1C, 0x4A, 0x4E, 0x52
A_STORE_REGISTER, A_CONSTANT_POOL, A_DEFINE_FUNCTION2, A_PUSH = 0x87, 0x88, 0x8E, 0x96


# --- bit and tag encoding -------------------------------------------------

class Bits:
    """Most-significant-bit-first writer for SWF bit fields."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def u(self, value, nbits):
        assert 0 <= value < (1 << nbits)
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0

    def s(self, value, nbits):
        assert nbits == 0 and value == 0 or sbits(value) <= nbits
        self.u(value & ((1 << nbits) - 1), nbits)

    def bytes(self):
        """Pads the last byte with zero bits and returns everything."""
        if self.n:
            self.u(0, 8 - self.n)
        return bytes(self.out)


def sbits(*values):
    """Bits needed to hold every value as a signed field."""
    return max((v if v >= 0 else ~v).bit_length() + 1 for v in values)


def rect(xmin, xmax, ymin, ymax):
    n = sbits(xmin, xmax, ymin, ymax)
    b = Bits()
    b.u(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.s(v, n)
    return b.bytes()


def matrix(tx=0, ty=0, scale_x=None):
    """MATRIX record; scale_x is a 16.16 fixed-point factor (y stays 1.0)."""
    b = Bits()
    if scale_x is None:
        b.u(0, 1)
    else:
        n = sbits(scale_x, 0x10000)
        b.u(1, 1)
        b.u(n, 5)
        b.s(scale_x, n)
        b.s(0x10000, n)
    b.u(0, 1)  # no rotation
    n = sbits(tx, ty) if tx or ty else 0
    b.u(n, 5)
    b.s(tx, n)
    b.s(ty, n)
    return b.bytes()


def tag(code, body=b""):
    if len(body) >= 0x3F:
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def rgb(c):
    return bytes(c)


# --- shapes ---------------------------------------------------------------

def rect_shape(shape_id, boxes, line=None):
    """DefineShape of axis-aligned boxes [(x0, y0, x1, y1, fill_rgb)] in
    twips that do not overlap; each box is drawn clockwise with its own
    solid fill. `line` (width, rgb) outlines the first box."""
    fills = b"".join(b"\x00" + rgb(box[4]) for box in boxes)
    lines = struct.pack("<H", line[0]) + rgb(line[1]) if line else b""
    fill_bits = sbits(len(boxes)) - 1
    line_bits = 1 if line else 0

    b = Bits()
    b.u(fill_bits, 4)
    b.u(line_bits, 4)
    for i, (x0, y0, x1, y1, _) in enumerate(boxes):
        outlined = line is not None and i == 0
        # Style change: move to the box's top left, select fill 1 and line.
        n = sbits(x0, y0)
        b.u(0, 1)                       # non-edge record
        b.u(0, 1)                       # no new styles
        b.u(1 if line else 0, 1)        # line style changes
        b.u(1, 1)                       # fill style 1 changes
        b.u(0, 1)                       # fill style 0 unchanged
        b.u(1, 1)                       # move to
        b.u(n, 5)
        b.s(x0, n)
        b.s(y0, n)
        b.u(i + 1, fill_bits)
        if line:
            b.u(1 if outlined else 0, line_bits)
        for dx, dy in ((x1 - x0, 0), (0, y1 - y0), (x0 - x1, 0), (0, y0 - y1)):
            n = max(sbits(dx, dy), 2)
            b.u(1, 1)                   # edge record
            b.u(1, 1)                   # straight
            b.u(n - 2, 4)
            b.u(0, 1)                   # not a general line
            b.u(1 if dx == 0 else 0, 1) # vertical?
            b.s(dy if dx == 0 else dx, n)
    b.u(0, 6)                           # end of shape
    records = b.bytes()

    half = line[0] // 2 if line else 0
    bounds = rect(min(bx[0] for bx in boxes) - half, max(bx[2] for bx in boxes) + half,
                  min(bx[1] for bx in boxes) - half, max(bx[3] for bx in boxes) + half)
    body = (struct.pack("<H", shape_id) + bounds
            + bytes([len(boxes)]) + fills
            + bytes([1 if line else 0]) + lines
            + records)
    return tag(T_DEFINE_SHAPE, body)


def tw(*px):
    return tuple(v * TWIPS for v in px)


def track_shape():
    x0, y0, x1, y1 = tw(*TRACK)
    return rect_shape(TRACK_ID, [(x0, y0, x1, y1, TRACK_FILL)], line=(TWIPS, TRACK_EDGE))


def bar_shape():
    # Drawn from x = 0 at its full width, so that scaling it horizontally
    # grows it from its left end. A lighter band along the top gives the
    # bar some depth.
    x0, y0, x1, y1 = tw(*BAR)
    width = x1 - x0
    shine = y0 + (y1 - y0) // 3
    return rect_shape(BAR_ID, [(0, shine, width, y1, BAR_FILL),
                               (0, y0, width, shine, BAR_SHINE)])


# --- display list -----------------------------------------------------------

PO_MOVE, PO_HAS_CHARACTER, PO_HAS_MATRIX, PO_HAS_NAME = 0x01, 0x02, 0x04, 0x20


def place(depth, char_id=None, mat=None, name=None, move=False):
    flags = ((PO_MOVE if move else 0) | (PO_HAS_CHARACTER if char_id else 0)
             | (PO_HAS_MATRIX if mat is not None else 0) | (PO_HAS_NAME if name else 0))
    body = bytes([flags]) + struct.pack("<H", depth)
    if char_id:
        body += struct.pack("<H", char_id)
    if mat is not None:
        body += mat
    if name:
        body += name.encode("ascii") + b"\0"
    return tag(T_PLACE_OBJECT2, body)


def bar_clip():
    """The 160-frame clip: frame 1 shows the empty track; from frame 2 on
    the bar is placed and widened in even steps until it fills the track
    in the last frame."""
    bar_x = BAR[0] * TWIPS
    frames = []
    for frame in range(1, BAR_FRAMES + 1):
        tags = b""
        if frame == 1:
            tags += place(1, TRACK_ID, matrix())
        else:
            step = frame - 1
            scale = (step * 0x10000 + (BAR_FRAMES - 1) // 2) // (BAR_FRAMES - 1)
            mat = matrix(bar_x, 0, scale_x=scale)
            tags += place(2, BAR_ID, mat) if frame == 2 else place(2, mat=mat, move=True)
        frames.append(tags + tag(T_SHOW_FRAME))
    body = struct.pack("<HH", CLIP_ID, BAR_FRAMES) + b"".join(frames) + tag(T_END)
    return tag(T_DEFINE_SPRITE, body)


# --- ActionScript 2 -------------------------------------------------------

POOL = ["speedBarMC", "stop", "flash", "external", "ExternalInterface",
        "addCallback", "flashGotoAndPlay", "gotoAndStop", "Math", "max"]


def c(name):
    """A push item referring to a constant-pool entry."""
    return ("const", POOL.index(name))


def push(*items):
    body = bytearray()
    for item in items:
        if item is None:
            body.append(2)                          # null
        elif isinstance(item, int):
            body += b"\x07" + struct.pack("<i", item)  # integer
        elif item[0] == "const":
            body += bytes([8, item[1]])             # constant8
        elif item[0] == "reg":
            body += bytes([4, item[1]])             # register
        else:
            raise ValueError(item)
    return action(A_PUSH, bytes(body))


def action(code, payload=b""):
    if code < 0x80:
        assert not payload
        return bytes([code])
    return bytes([code]) + struct.pack("<H", len(payload)) + payload


def constant_pool():
    payload = struct.pack("<H", len(POOL)) + b"".join(s.encode("ascii") + b"\0" for s in POOL)
    return action(A_CONSTANT_POOL, payload)


def define_function2(params, registers, body, flags):
    """Anonymous DefineFunction2: leaves the function object on the stack."""
    payload = b"\0" + struct.pack("<HBH", len(params), registers, flags)
    for reg, name in params:
        payload += bytes([reg]) + name.encode("ascii") + b"\0"
    payload += struct.pack("<H", len(body))
    return action(A_DEFINE_FUNCTION2, payload) + body


# DefineFunction2 flag bits: the callback needs neither this, arguments
# nor super, so the player can skip creating them.
SUPPRESS_THIS, SUPPRESS_ARGUMENTS, SUPPRESS_SUPER = 0x0002, 0x0008, 0x0020


def frame_script():
    callback = b"".join([
        # var f = int(Number(p) * 160 / 100);   p in r1, f in r2
        push(("reg", 1)), action(A_TO_NUMBER),
        push(BAR_FRAMES), action(A_MULTIPLY),
        push(100), action(A_DIVIDE),
        action(A_TO_INTEGER),
        action(A_STORE_REGISTER, b"\x02"), action(A_POP),
        # speedBarMC.gotoAndStop(Math.max(1, f));
        push(("reg", 2), 1, 2, c("Math")), action(A_GET_VARIABLE),
        push(c("max")), action(A_CALL_METHOD),
        push(1, c("speedBarMC")), action(A_GET_VARIABLE),
        push(c("gotoAndStop")), action(A_CALL_METHOD), action(A_POP),
    ])
    return b"".join([
        constant_pool(),
        # stop();
        action(A_STOP),
        # speedBarMC.stop();
        push(0, c("speedBarMC")), action(A_GET_VARIABLE),
        push(c("stop")), action(A_CALL_METHOD), action(A_POP),
        # flash.external.ExternalInterface.addCallback("flashGotoAndPlay", null, function (p) {...});
        define_function2([(1, "p")], 3, callback,
                         SUPPRESS_THIS | SUPPRESS_ARGUMENTS | SUPPRESS_SUPER),
        push(None, c("flashGotoAndPlay"), 3, c("flash")), action(A_GET_VARIABLE),
        push(c("external")), action(A_GET_MEMBER),
        push(c("ExternalInterface")), action(A_GET_MEMBER),
        push(c("addCallback")), action(A_CALL_METHOD), action(A_POP),
        b"\0",  # end of actions
    ])


# --- movie ----------------------------------------------------------------

def build_movie():
    tags = b"".join([
        tag(T_FILE_ATTRIBUTES, struct.pack("<I", 0)),  # AVM1, local files only
        tag(T_SET_BACKGROUND, rgb(BACKGROUND)),
        track_shape(),
        bar_shape(),
        bar_clip(),
        place(1, CLIP_ID, matrix(), name="speedBarMC"),
        tag(T_DO_ACTION, frame_script()),
        tag(T_SHOW_FRAME),
        tag(T_END),
    ])
    body = (rect(0, STAGE_W_PX * TWIPS, 0, STAGE_H_PX * TWIPS)
            + struct.pack("<HH", FRAME_RATE << 8, 1) + tags)
    length = 8 + len(body)
    return b"CWS" + bytes([SWF_VERSION]) + struct.pack("<I", length) + zlib.compress(body, 9)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_progress_swf.py OUT\n")
        return 2
    out = argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    data = build_movie()
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
