"""Just enough of the shell link (.lnk) format to check what a shortcut
points at: the target path (from the link info block), the description, the
working folder, the arguments and the icon location."""

from __future__ import annotations

import struct
from dataclasses import dataclass

LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")

HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80

VOLUME_ID_AND_LOCAL_BASE_PATH = 0x01


class ShellLinkError(ValueError):
    pass


@dataclass
class ShellLink:
    target: str | None
    description: str | None
    relative_path: str | None
    working_dir: str | None
    arguments: str | None
    icon_location: str | None
    show_command: int
    flags: int


def _c_string(data: bytes, offset: int, encoding: str) -> str:
    if encoding == "utf-16-le":
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
            if end >= len(data):
                raise ShellLinkError("unterminated string in the link info")
        return data[offset:end].decode(encoding)
    end = data.index(b"\0", offset)
    return data[offset:end].decode(encoding)


def _link_info_target(info: bytes) -> str | None:
    if len(info) < 28:
        raise ShellLinkError("link info too short")
    header_size, flags, _volume, base, _network, suffix = struct.unpack_from("<6I", info, 4)
    if not flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
        return None
    if header_size >= 0x24:
        base_unicode, suffix_unicode = struct.unpack_from("<2I", info, 28)
        if base_unicode:
            tail = _c_string(info, suffix_unicode, "utf-16-le") if suffix_unicode else ""
            return _c_string(info, base_unicode, "utf-16-le") + tail
    return _c_string(info, base, "cp1252") + _c_string(info, suffix, "cp1252")


def parse_shell_link(data: bytes) -> ShellLink:
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ShellLinkError("not a shell link: bad header size")
    if data[4:20] != LINK_CLSID:
        raise ShellLinkError("not a shell link: bad class identifier")
    flags = struct.unpack_from("<I", data, 20)[0]
    show_command = struct.unpack_from("<I", data, 60)[0]
    pos = 0x4C
    if flags & HAS_ID_LIST:
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & HAS_LINK_INFO:
        size = struct.unpack_from("<I", data, pos)[0]
        target = _link_info_target(data[pos:pos + size])
        pos += size

    encoding = "utf-16-le" if flags & IS_UNICODE else "cp1252"
    unit = 2 if flags & IS_UNICODE else 1
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if flags & flag:
            count = struct.unpack_from("<H", data, pos)[0]
            pos += 2
            if pos + count * unit > len(data):
                raise ShellLinkError("string runs past the end of the link")
            # Wine counts the terminating NUL that the format leaves out.
            strings[flag] = data[pos:pos + count * unit].decode(encoding).rstrip("\0")
            pos += count * unit
    return ShellLink(
        target=target,
        description=strings.get(HAS_NAME),
        relative_path=strings.get(HAS_RELATIVE_PATH),
        working_dir=strings.get(HAS_WORKING_DIR),
        arguments=strings.get(HAS_ARGUMENTS),
        icon_location=strings.get(HAS_ICON_LOCATION),
        show_command=show_command,
        flags=flags,
    )
