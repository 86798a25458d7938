"""The progress movie generator: parses the SWF it writes and runs its
ActionScript on a small AVM1 interpreter against stand-in objects."""

import math
import struct
import subprocess
import sys
import zlib
from pathlib import Path
from types import SimpleNamespace

import pytest

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tools" / "make_progress_swf.py"

END, SHOW_FRAME, DO_ACTION, PLACE_OBJECT2, DEFINE_SPRITE, FILE_ATTRIBUTES = 0, 1, 12, 26, 39, 69


def generate(path):
    subprocess.run([sys.executable, str(GENERATOR), str(path)], check=True)
    return path.read_bytes()


@pytest.fixture(scope="module")
def movie(tmp_path_factory):
    data = generate(tmp_path_factory.mktemp("swf") / "ProgressBar.swf")
    return data, parse_movie(data)


# --- SWF reading ------------------------------------------------------------

class BitReader:
    def __init__(self, data, pos=0):
        self.data, self.bit = data, pos * 8

    def u(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | ((self.data[self.bit // 8] >> (7 - self.bit % 8)) & 1)
            self.bit += 1
        return v

    def s(self, n):
        v = self.u(n)
        return v - (1 << n) if n and v >> (n - 1) else v

    def end(self):
        """Byte offset after the last partly read byte."""
        return (self.bit + 7) // 8


def read_rect(data, pos):
    r = BitReader(data, pos)
    n = r.u(5)
    return [r.s(n) for _ in range(4)], r.end()


def read_matrix(data, pos):
    r = BitReader(data, pos)
    scale_x = 0x10000
    if r.u(1):
        n = r.u(5)
        scale_x, _ = r.s(n), r.s(n)
    if r.u(1):
        n = r.u(5)
        r.s(n), r.s(n)
    n = r.u(5)
    r.s(n), r.s(n)
    return scale_x, r.end()


def read_tags(data, pos=0):
    """Every tag up to and including End; the lengths must tile the data."""
    tags = []
    while True:
        assert pos + 2 <= len(data), "tags run past the data without an End tag"
        head, = struct.unpack_from("<H", data, pos)
        code, length, pos = head >> 6, head & 0x3F, pos + 2
        if length == 0x3F:
            length, = struct.unpack_from("<I", data, pos)
            pos += 4
        assert pos + length <= len(data), f"tag {code} overruns the data"
        tags.append((code, data[pos:pos + length]))
        pos += length
        if code == END:
            assert pos == len(data), "bytes after the End tag"
            return tags


def read_place(body):
    flags, depth = body[0], struct.unpack_from("<H", body, 1)[0]
    pos, place = 3, {"depth": depth, "move": bool(flags & 1)}
    if flags & 0x02:
        place["char"], = struct.unpack_from("<H", body, pos)
        pos += 2
    if flags & 0x04:
        place["scale_x"], pos = read_matrix(body, pos)
    assert not flags & 0xD8, "unexpected PlaceObject2 fields"
    if flags & 0x20:
        place["name"] = body[pos:body.index(b"\0", pos)].decode()
    return place


def parse_movie(data):
    assert data[:3] == b"CWS"
    body = zlib.decompress(data[8:])
    stage, pos = read_rect(body, 0)
    rate, frames = struct.unpack_from("<HH", body, pos)
    return SimpleNamespace(version=data[3], length=struct.unpack_from("<I", data, 4)[0],
                           body_length=8 + len(body), stage=stage, rate=rate, frames=frames,
                           tags=read_tags(body, pos + 4))


def tags_of(tags, code):
    return [body for c, body in tags if c == code]


# --- a small AVM1 interpreter for the opcodes the movie uses ---------------

def run_actions(code, scope, root, pool=(), registers=None):
    stack, pc = [], 0
    while code[pc] != 0:
        op, pc = code[pc], pc + 1
        payload = b""
        if op >= 0x80:
            n, = struct.unpack_from("<H", code, pc)
            payload, pc = code[pc + 2:pc + 2 + n], pc + 2 + n
        if op == 0x88:                                  # ConstantPool
            pool = [s.decode() for s in payload[2:].split(b"\0")[:-1]]
            assert len(pool) == struct.unpack_from("<H", payload)[0]
        elif op == 0x96:                                # Push
            i = 0
            while i < len(payload):
                kind, i = payload[i], i + 1
                if kind == 2:
                    stack.append(None)
                elif kind == 4:
                    stack.append(registers[payload[i]]); i += 1
                elif kind == 7:
                    stack.append(struct.unpack_from("<i", payload, i)[0]); i += 4
                elif kind == 8:
                    stack.append(pool[payload[i]]); i += 1
                else:
                    raise AssertionError(f"unexpected push type {kind}")
        elif op == 0x07:                                # Stop
            root.stop()
        elif op == 0x17:                                # Pop
            stack.pop()
        elif op == 0x1C:                                # GetVariable
            stack.append(scope[stack.pop()])
        elif op == 0x4E:                                # GetMember
            name = stack.pop()
            stack.append(getattr(stack.pop(), name))
        elif op == 0x52:                                # CallMethod
            name, obj, argc = stack.pop(), stack.pop(), stack.pop()
            args = [stack.pop() for _ in range(int(argc))]
            stack.append(getattr(obj, name)(*args))
        elif op == 0x4A:                                # ToNumber
            stack.append(float(stack.pop()))
        elif op in (0x0C, 0x0D):                        # Multiply, Divide
            a, b = stack.pop(), stack.pop()
            stack.append(b * a if op == 0x0C else b / a)
        elif op == 0x18:                                # ToInteger
            stack.append(math.trunc(stack.pop()))
        elif op == 0x87:                                # StoreRegister
            registers[payload[0]] = stack[-1]
        elif op == 0x8E:                                # DefineFunction2
            end = payload.index(b"\0")
            name = payload[:end].decode()
            nparams, nregs, _flags = struct.unpack_from("<HBH", payload, end + 1)
            pos, params = end + 6, []
            for _ in range(nparams):
                stop = payload.index(b"\0", pos + 1)
                params.append(payload[pos])
                pos = stop + 1
            size, = struct.unpack_from("<H", payload, pos)
            body, pc = code[pc:pc + size] + b"\0", pc + size

            def function(*args, body=body, params=params, nregs=nregs, pool=pool):
                regs = [None] * nregs
                for reg, arg in zip(params, args):
                    regs[reg] = arg
                run_actions(body, scope, root, pool, regs)

            assert name == "", "the callback is an anonymous function"
            stack.append(function)
        else:
            raise AssertionError(f"unexpected opcode {op:#04x}")
    return pool


class Recorder:
    """Stands in for a movie clip or the external interface: records calls."""

    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        return lambda *args: self.calls.append((name, args))


# --- tests ------------------------------------------------------------------

def test_header_and_tag_layout(movie):
    data, swf = movie
    assert swf.version == 10
    assert swf.length == swf.body_length
    assert swf.stage == [0, 9600, 0, 1000]
    assert swf.rate == 24 << 8
    assert swf.frames == 1
    codes = [c for c, _ in swf.tags]
    assert codes[0] == FILE_ATTRIBUTES
    assert not struct.unpack("<I", swf.tags[0][1])[0] & 0x08, "must stay an AVM1 movie"
    assert codes.count(SHOW_FRAME) == 1


def test_bar_clip_grows_from_empty_to_full(movie):
    _, swf = movie
    sprites = tags_of(swf.tags, DEFINE_SPRITE)
    assert len(sprites) == 1
    clip_id, frame_count = struct.unpack_from("<HH", sprites[0])
    assert frame_count == 160
    inner = read_tags(sprites[0], 4)
    assert [c for c, _ in inner].count(SHOW_FRAME) == 160

    # Follow the bar (the object at the higher depth) frame by frame.
    widths, bar, depths = [], None, set()
    for code, body in inner:
        if code == PLACE_OBJECT2:
            place = read_place(body)
            depths.add(place["depth"])
            if place["depth"] == 2:
                bar = place["scale_x"]
        elif code == SHOW_FRAME:
            widths.append(bar or 0)
    assert depths == {1, 2}
    assert widths[0] == 0
    assert all(a < b for a, b in zip(widths, widths[1:]))
    assert widths[-1] == 0x10000

    named = [read_place(b) for b in tags_of(swf.tags, PLACE_OBJECT2)]
    assert [(p.get("char"), p.get("name")) for p in named] == [(clip_id, "speedBarMC")]


def test_script_names_and_stop(movie):
    _, swf = movie
    actions, = tags_of(swf.tags, DO_ACTION)
    assert actions[0] == 0x88
    n, = struct.unpack_from("<H", actions, 1)
    pool = actions[5:3 + n].split(b"\0")
    for name in (b"flashGotoAndPlay", b"addCallback", b"ExternalInterface",
                 b"gotoAndStop", b"speedBarMC"):
        assert name in pool
    assert 0x07 in actions[3 + n:], "no Stop action"


def test_script_publishes_flashGotoAndPlay(movie):
    _, swf = movie
    actions, = tags_of(swf.tags, DO_ACTION)
    root, clip, external = Recorder(), Recorder(), Recorder()
    scope = {"speedBarMC": clip, "Math": SimpleNamespace(max=max),
             "flash": SimpleNamespace(external=SimpleNamespace(ExternalInterface=external))}
    run_actions(actions, scope, root)

    assert root.calls == [("stop", ())]
    assert clip.calls == [("stop", ())]
    (method, (name, instance, callback)), = external.calls
    assert (method, name, instance) == ("addCallback", "flashGotoAndPlay", None)

    clip.calls.clear()
    # Frame 0 does not exist (the player ignores it): 0 % is the empty first frame.
    for percent, frame in (("0", 1), ("1", 1), ("7", 11), ("50", 80), ("99", 158), ("100", 160)):
        callback(percent)
        assert clip.calls.pop() == ("gotoAndStop", (frame,)), percent
    assert not external.calls[1:] and root.calls == [("stop", ())]


def test_output_is_reproducible(movie, tmp_path):
    assert generate(tmp_path / "again.swf") == movie[0]
