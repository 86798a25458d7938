"""The release number a client executable carries: a resource of type
RT_RCDATA (10), id 151, any language, exactly 4 bytes, a little-endian
unsigned 32-bit number. The client compares it with a manifest's `release`;
the publisher reads it (and the tests write it) here.

    read_release(exe: bytes) -> int
    with_release(exe: bytes, number: int) -> bytes

A changed number breaks the file's Authenticode signature: a build made this
way is signed again afterwards (code_signing.sign_bytes, as the tests'
harness and the demo do).

Both raise ValueError, saying what is wrong, for a file that is not a PE
executable or whose resource is missing or malformed. Every offset read from
the file is checked against it and every walk is bounded by the counts the
format allows, so a hostile file gets a refusal, never a hang or a crash.
"""

from __future__ import annotations

import struct

RT_RCDATA = 10
IDR_RELEASE_NUMBER = 151
MAX_RELEASE = 2**32 - 1

_PE32 = 0x10B
_PE32_PLUS = 0x20B
_RESOURCE_DIRECTORY = 2
# The loader refuses more; it also bounds the section table walk.
_MAX_SECTIONS = 96


def _u16(data: bytes, offset: int) -> int:
    return struct.unpack_from("<H", data, offset)[0]


def _u32(data: bytes, offset: int) -> int:
    return struct.unpack_from("<I", data, offset)[0]


def _fits(data: bytes, offset: int, size: int) -> bool:
    return 0 <= offset and size >= 0 and offset + size <= len(data)


class _Image:
    """The section table, enough to read what an RVA points at."""

    def __init__(self, exe: bytes):
        if not _fits(exe, 0, 64) or exe[:2] != b"MZ":
            raise ValueError("not a PE executable: no MZ header")
        pe = _u32(exe, 0x3C)
        if not _fits(exe, pe, 24) or exe[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE executable: no PE header where the MZ header points")
        sections = _u16(exe, pe + 6)
        optional_size = _u16(exe, pe + 20)
        optional = pe + 24
        if not _fits(exe, optional, optional_size) or optional_size < 2:
            raise ValueError("not a PE executable: the optional header is cut short")
        magic = _u16(exe, optional)
        if magic == _PE32:
            directories = 96
        elif magic == _PE32_PLUS:
            directories = 112
        else:
            raise ValueError(f"not a PE executable: optional header magic {magic:#x}")
        if optional_size < directories:
            raise ValueError("not a PE executable: the optional header has no data directories")
        count = _u32(exe, optional + directories - 4)
        entry = optional + directories + 8 * _RESOURCE_DIRECTORY
        if count <= _RESOURCE_DIRECTORY or entry + 8 > optional + optional_size:
            raise ValueError("the executable has no resources")
        self.resource_rva = _u32(exe, entry)
        if self.resource_rva == 0 or _u32(exe, entry + 4) == 0:
            raise ValueError("the executable has no resources")
        if sections > _MAX_SECTIONS:
            raise ValueError(f"malformed executable: {sections} sections")
        table = optional + optional_size
        if not _fits(exe, table, 40 * sections):
            raise ValueError("malformed executable: the section table is cut short")
        self.exe = exe
        # (start RVA, bytes backed by the file, file offset)
        self.spans = []
        for index in range(sections):
            header = table + 40 * index
            virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", exe, header + 8)
            backed = min(raw_size, virtual_size) if virtual_size else raw_size
            self.spans.append((rva, backed, raw))

    def offset(self, rva: int, size: int, what: str) -> int:
        """The file offset of size bytes at rva, all inside one section's
        data in the file."""
        for start, backed, raw in self.spans:
            if start <= rva and rva + size <= start + backed:
                offset = raw + (rva - start)
                if _fits(self.exe, offset, size):
                    return offset
        raise ValueError(f"malformed resources: {what} lies outside the file's sections")


def _find(image: _Image, directory: int, wanted: int | None, what: str) -> int:
    """The OffsetToData field of the entry with id wanted (None: the only
    entry) in the resource directory at offset directory of the tree."""
    header = image.offset(image.resource_rva + directory, 16, what)
    named = _u16(image.exe, header + 12)
    ids = _u16(image.exe, header + 14)
    entries = image.offset(image.resource_rva + directory + 16, 8 * (named + ids), what)
    if wanted is None:
        if named + ids != 1:
            # Which one the client would load depends on its language.
            raise ValueError(f"malformed resources: {what} has {named + ids} languages, not one")
        return _u32(image.exe, entries + 4)
    # Named entries come first; an id is never among them.
    for index in range(named, named + ids):
        name, target = struct.unpack_from("<II", image.exe, entries + 8 * index)
        if name == wanted:
            return target
    raise ValueError(f"the executable has no {what}")


def _locate(exe: bytes) -> int:
    """The file offset of the release number's 4 bytes."""
    image = _Image(exe)
    subdirectory, within = 0x80000000, 0x7FFFFFFF
    target = _find(image, 0, RT_RCDATA, "RT_RCDATA resources")
    if not target & subdirectory:
        raise ValueError("malformed resources: RT_RCDATA is not a directory")
    target = _find(image, target & within, IDR_RELEASE_NUMBER, "release number resource (RT_RCDATA 151)")
    if not target & subdirectory:
        raise ValueError("malformed resources: RT_RCDATA 151 is not a directory")
    target = _find(image, target & within, None, "RT_RCDATA 151")
    if target & subdirectory:
        raise ValueError("malformed resources: RT_RCDATA 151 goes one level too deep")
    entry = image.offset(image.resource_rva + target, 16, "RT_RCDATA 151's data entry")
    data_rva, size = struct.unpack_from("<II", exe, entry)
    if size != 4:
        raise ValueError(f"the release number resource (RT_RCDATA 151) holds {size} bytes, not 4")
    return image.offset(data_rva, 4, "the release number")


def read_release(exe: bytes) -> int:
    offset = _locate(exe)
    return _u32(exe, offset)


def with_release(exe: bytes, number: int) -> bytes:
    if not 0 <= number <= MAX_RELEASE:
        raise ValueError(f"release number {number} is not a 32-bit unsigned number")
    offset = _locate(exe)
    return exe[:offset] + struct.pack("<I", number) + exe[offset + 4:]
