"""The application icon generator: the .ico it writes must parse as a set of
32-bit images whose AND masks agree with their alpha channels."""

import struct
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tools" / "make_icon.py"


def generate(path):
    subprocess.run([sys.executable, str(GENERATOR), str(path)], check=True)
    return path.read_bytes()


def test_icon_images_parse_and_are_reproducible(tmp_path):
    data = generate(tmp_path / "a.ico")
    assert generate(tmp_path / "b.ico") == data

    reserved, kind, count = struct.unpack_from("<HHH", data)
    assert (reserved, kind) == (0, 1) and count >= 2
    sizes, end = set(), 6 + 16 * count
    for i in range(count):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        w, h = w or 256, h or 256
        assert (colours, planes, bits) == (0, 1, 32)
        assert offset == end, "images must follow the directory back to back"
        end += length
        image = data[offset:offset + length]
        assert len(image) == length

        hsize, dw, dh, _, dbits, compression = struct.unpack_from("<IiiHHI", image)
        assert (hsize, dw, dh, dbits, compression) == (40, w, 2 * h, 32, 0)
        stride = (w + 31) // 32 * 4
        assert length == 40 + w * h * 4 + stride * h
        alpha = image[40 + 3:40 + w * h * 4:4]
        mask = image[40 + w * h * 4:]
        for y in range(h):
            for x in range(w):
                masked = mask[y * stride + x // 8] >> (7 - x % 8) & 1
                assert masked == (alpha[y * w + x] == 0), (w, x, y)
        # Transparent corners around an opaque emblem.
        assert alpha[0] == 0 and alpha[(h // 2) * w + w // 2] == 255
        sizes.add(w)
    assert end == len(data)
    assert {16, 32} <= sizes
