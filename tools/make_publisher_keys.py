#!/usr/bin/env python3
"""Writes the C++ header of the publisher's public keys the client checks
update manifests with (CMake runs it at configure time).

    make_publisher_keys.py --header OUT.h [--throwaway DIR] [PUB.pem ...]

Each PUB.pem is a P-256 public key (SubjectPublicKeyInfo PEM, as
`tools/publish-release make-key` writes); the header holds each as its X and
Y coordinates. With --throwaway and no PUB.pem, the keys are a throwaway
pair in DIR, DIR/publisher-key.pem and DIR/publisher-key.pub.pem, made
unless they exist: test and demo builds sign their releases with it. OUT.h
is written only when its content changes, so a configure run does not
rebuild what includes it. A key that cannot be read: the reason, exit 1.
"""

from __future__ import annotations

import argparse
import os
import sys
from pathlib import Path

import manifest_signing

THROWAWAY_PRIVATE = "publisher-key.pem"
THROWAWAY_PUBLIC = "publisher-key.pub.pem"


def throwaway_key(folder: Path) -> Path:
    """The throwaway pair's public key in folder, made if need be."""
    private, public = folder / THROWAWAY_PRIVATE, folder / THROWAWAY_PUBLIC
    if private.exists() and not public.exists():
        key = manifest_signing.read_key_file(private, private=True)
        manifest_signing.write_new_file(public, manifest_signing.public_pem(key.public_key()), 0o644)
    elif not private.exists():
        if public.exists():
            # The header would name a key nothing can sign with.
            raise ValueError(f"{public} has no private key beside it; delete it to make a new pair")
        folder.mkdir(parents=True, exist_ok=True)
        manifest_signing.make_key_pair(private, public)
    return public


def header_text(points: list[bytes]) -> str:
    lines = ["// Generated from the publisher's public keys; do not edit.",
             "#pragma once",
             "#include <array>",
             "#include <cstddef>",
             f"inline constexpr std::size_t kPublisherKeyCount = {len(points)};",
             "// Each key as the X and Y coordinates, 32 bytes each, big-endian."]
    declaration = "inline constexpr std::array<std::array<unsigned char, 64>, kPublisherKeyCount> kPublisherKeys = "
    if not points:
        lines.append(declaration + "{};")
    else:
        lines.append(declaration + "{{")
        lines += ["    {{" + ", ".join(f"0x{byte:02x}" for byte in point) + "}}," for point in points]
        lines.append("}};")
    return "\n".join(lines) + "\n"


def write_if_changed(path: Path, text: str) -> bool:
    data = text.encode("ascii")
    if path.is_file() and path.read_bytes() == data:
        return False
    path.parent.mkdir(parents=True, exist_ok=True)
    staged = path.with_name(path.name + ".new")
    staged.write_bytes(data)
    os.replace(staged, path)
    return True


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="make_publisher_keys.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--header", required=True, type=Path, help="the header to write")
    parser.add_argument("--throwaway", type=Path, metavar="DIR",
                        help="with no PUB.pem: use (and make if need be) the throwaway pair in DIR")
    parser.add_argument("keys", nargs="*", type=Path, metavar="PUB.pem", help="the publisher's public keys")
    args = parser.parse_args(argv)
    try:
        paths = args.keys
        if not paths and args.throwaway is not None:
            paths = [throwaway_key(args.throwaway)]
        points = [manifest_signing.public_point(manifest_signing.read_key_file(path, private=False))
                  for path in paths]
        write_if_changed(args.header, header_text(points))
    except (ValueError, OSError) as error:
        print(f"make_publisher_keys.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
