#!/usr/bin/env python3
"""Publishes a release of the client as a folder tree for any static web server.

From a built executable and a small settings file it writes, under the path
the client asks its update server for:

    updates/quellstone/Kestrune/Kestrunequellstone.exe   the executable
    updates/quellstone/Kestrune/version.txt               the manifest

The manifest names the executable's MD5 digest ("exever"), its address
("exeurl") and the six links of the settings. Nothing is published that does
not hold together: the digest is checked against the file written next to
it, and `check` refuses an existing tree whose manifest and executable
disagree.

    publish-release publish --exe Tarnwick.exe --settings release.ini --out TREE
    publish-release check TREE [--settings release.ini]

The settings file (INI):

    [server]
    ; the client's UPDATE_SERVER_ORIGIN: scheme, host and optional port
    origin = https://update.kestrune.net

    [links]
    ; absolute addresses, or paths starting with "/" on the origin
    loginweb  = https://www.kestrune.net/login.html
    offweb    = https://www.kestrune.net/
    chaweb    = https://www.kestrune.net/recharge.html
    cusweb    = https://www.kestrune.net/service.html
    bbsweb    = https://forum.kestrune.net/
    noticeweb = /notice.html
"""

from __future__ import annotations

import argparse
import configparser
import hashlib
import os
import re
import sys
import urllib.parse
from dataclasses import dataclass
from pathlib import Path

# The client's own words (src/base/ClientConstants.cpp): its update base path,
# the publisher word and the game code word.
UPDATE_BASE_PATH = "/updates/quellstone/"
PUBLISHER = "Kestrune"
GAME_CODE = "quellstone"

UPDATE_PATH = UPDATE_BASE_PATH + PUBLISHER + "/"
MANIFEST_NAME = "version.txt"
MANIFEST_PATH = UPDATE_PATH + MANIFEST_NAME
# The name the client gives the download in its data folder.
EXE_NAME = PUBLISHER + GAME_CODE + ".exe"
EXE_PATH = UPDATE_PATH + EXE_NAME

MANIFEST_KEYS = ("exever", "exeurl", "loginweb", "offweb", "chaweb", "cusweb", "bbsweb", "noticeweb")
LINK_KEYS = MANIFEST_KEYS[2:]
# The client reads each value into 260 UTF-16 units and cuts anything longer.
MAX_VALUE_LENGTH = 259
DIGEST = re.compile(r"[0-9a-fA-F]{32}")


class PublishError(Exception):
    """The release cannot be published (or the tree cannot be trusted); the
    message says why."""


def md5_hex(data: bytes) -> str:
    return hashlib.md5(data).hexdigest()


def manifest_text(**values: str) -> str:
    """An update manifest with the [update] keys given, in the client's key
    order (unknown keys refused). No checks: the tests also write broken ones."""
    unknown = set(values) - set(MANIFEST_KEYS)
    if unknown:
        raise ValueError(f"unknown manifest keys: {sorted(unknown)}")
    lines = ["[update]"]
    lines += [f"{key}={values[key]}" for key in MANIFEST_KEYS if key in values]
    # The client reads it with the system's profile reader: plain ASCII (no
    # byte-order mark, which would switch the reader to UTF-16) and CRLF.
    return "\r\n".join(lines) + "\r\n"


def manifest_bytes(values: dict[str, str]) -> bytes:
    for key, value in values.items():
        check_value(key, value)
    return manifest_text(**values).encode("ascii")


def check_value(key: str, value: str) -> None:
    """A value the client reads back exactly as written."""
    if len(value) > MAX_VALUE_LENGTH:
        raise PublishError(f"{key}: {len(value)} characters; the client reads at most {MAX_VALUE_LENGTH}")
    if not value.isascii() or not value.isprintable():
        raise PublishError(f"{key}: only printable ASCII reads back unchanged (percent-encode paths, "
                           f"use the punycode form of host names): {value!r}")
    quoted = len(value) > 1 and value[0] in "\"'" and value[-1] == value[0]
    if value != value.strip() or quoted:
        # The profile reader trims blanks and strips a pair of quotes.
        raise PublishError(f"{key}: surrounding blanks or quotes would be dropped: {value!r}")


def check_link(key: str, value: str) -> None:
    check_value(key, value)
    if not value:
        return
    parts = urllib.parse.urlsplit(value)
    if parts.scheme not in ("http", "https") or not parts.netloc or " " in value:
        raise PublishError(f"{key}: not an http or https address: {value!r}")


# -- settings -----------------------------------------------------------------

@dataclass
class Settings:
    origin: str
    links: dict[str, str]

    @property
    def exe_url(self) -> str:
        return self.origin + EXE_PATH

    @classmethod
    def read(cls, path: str | os.PathLike) -> "Settings":
        parser = configparser.ConfigParser(interpolation=None, inline_comment_prefixes=(";", "#"))
        try:
            with open(path, encoding="utf-8") as file:
                parser.read_file(file)
        except (OSError, configparser.Error, UnicodeDecodeError) as error:
            raise PublishError(f"settings {path}: {error}") from None
        if not parser.has_option("server", "origin"):
            raise PublishError(f"settings {path}: [server] origin is missing")
        origin = parser.get("server", "origin").strip()
        links = dict(parser.items("links")) if parser.has_section("links") else {}
        return cls.make(origin, links, where=f"settings {path}")

    @classmethod
    def make(cls, origin: str, links: dict[str, str], where: str = "settings") -> "Settings":
        origin = origin.rstrip("/")
        parts = urllib.parse.urlsplit(origin)
        if parts.scheme not in ("http", "https") or not parts.netloc or parts.path or parts.query:
            raise PublishError(f"{where}: origin must be scheme and host only, like https://update.example.com "
                               f"(got {origin!r})")
        unknown = set(links) - set(LINK_KEYS)
        if unknown:
            raise PublishError(f"{where}: unknown links {sorted(unknown)}; known: {', '.join(LINK_KEYS)}")
        resolved = {}
        for key in LINK_KEYS:
            value = links.get(key, "").strip()
            if value.startswith("/"):
                value = origin + value
            check_link(key, value)
            resolved[key] = value
        return cls(origin, resolved)


# -- the executable -------------------------------------------------------------

def built_in_update_bases(exe: bytes) -> list[str]:
    """The update base addresses written into the executable (its
    UPDATE_SERVER_ORIGIN followed by the update base path), as UTF-16 text."""
    tail = UPDATE_BASE_PATH.encode("utf-16-le")
    pattern = b"((?:[\x21-\x7e]\x00){1,200}?)" + re.escape(tail)
    found = []
    for match in re.finditer(b"h\x00t\x00t\x00p\x00" + pattern, exe):
        found.append(("http" + match.group(1).decode("utf-16-le")) + UPDATE_BASE_PATH)
    return found


def check_executable(exe: bytes, origin: str) -> None:
    if exe[:2] != b"MZ":
        raise PublishError("the file to publish is not a Windows executable")
    expected = origin + UPDATE_BASE_PATH
    bases = built_in_update_bases(exe)
    if expected not in bases:
        # Clients updated to it would ask another server from then on.
        built = ", ".join(bases) or "none found"
        raise PublishError(f"the executable was built for another update server ({built}); "
                           f"this release is for {expected}")


# -- publishing and checking ----------------------------------------------------

def tree_paths(tree: str | os.PathLike) -> tuple[Path, Path]:
    folder = Path(tree).joinpath(*UPDATE_PATH.strip("/").split("/"))
    return folder / MANIFEST_NAME, folder / EXE_NAME


def publish(exe_path: str | os.PathLike, settings: Settings, tree: str | os.PathLike) -> dict[str, str]:
    """Writes the executable and then its manifest into tree; returns the
    manifest's values. The manifest is put in place last, and only once the
    executable on disk has its digest, so a server never offers a digest
    that the file beside it does not have."""
    try:
        exe = Path(exe_path).read_bytes()
    except OSError as error:
        raise PublishError(f"cannot read the executable: {error}") from None
    check_executable(exe, settings.origin)
    values = {"exever": md5_hex(exe), "exeurl": settings.exe_url, **settings.links}
    data = manifest_bytes(values)

    manifest_path, exe_file = tree_paths(tree)
    manifest_path.parent.mkdir(parents=True, exist_ok=True)
    _replace(exe_file, exe)
    if md5_hex(exe_file.read_bytes()) != values["exever"]:
        raise PublishError(f"{exe_file} does not hold what was written")
    staged = manifest_path.with_name(MANIFEST_NAME + ".new")
    staged.write_bytes(data)
    try:
        check_manifest(staged, exe_file, settings)
    except PublishError:
        staged.unlink(missing_ok=True)
        raise
    os.replace(staged, manifest_path)
    check_tree(tree, settings)
    return values


def _replace(path: Path, data: bytes) -> None:
    staged = path.with_name(path.name + ".new")
    staged.write_bytes(data)
    os.replace(staged, path)


def read_manifest(path: Path) -> dict[str, str]:
    """The [update] values as the client's reader sees them (section and key
    names ignore case; values are trimmed)."""
    try:
        text = path.read_bytes().decode("ascii")
    except OSError as error:
        raise PublishError(f"cannot read {path}: {error}") from None
    except UnicodeDecodeError:
        raise PublishError(f"{path} is not plain ASCII, which the client would misread") from None
    # A repeated key or section is refused: the client's reader takes the
    # first, so the manifest would not say one thing.
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    try:
        parser.read_string(text)
    except configparser.Error as error:
        raise PublishError(f"{path} is not a manifest: {error}") from None
    section = next((s for s in parser.sections() if s.lower() == "update"), None)
    if section is None:
        raise PublishError(f"{path} has no [update] section")
    return {key: value.strip() for key, value in parser.items(section)}


def check_manifest(manifest_path: Path, exe_file: Path, settings: Settings | None = None) -> dict[str, str]:
    values = read_manifest(manifest_path)
    exever = values.get("exever", "")
    if not DIGEST.fullmatch(exever):
        raise PublishError(f"{manifest_path}: exever {exever!r} is not an MD5 digest")
    try:
        actual = md5_hex(exe_file.read_bytes())
    except OSError as error:
        raise PublishError(f"{manifest_path} names a digest, but its executable is unreadable: {error}") from None
    if actual != exever.lower():
        raise PublishError(f"{manifest_path}: exever {exever} does not match {exe_file.name} beside it ({actual})")
    exeurl = values.get("exeurl", "")
    if urllib.parse.urlsplit(exeurl).path != EXE_PATH:
        raise PublishError(f"{manifest_path}: exeurl {exeurl!r} does not name {EXE_PATH}")
    for key in MANIFEST_KEYS:
        check_value(key, values.get(key, ""))
    if settings is not None:
        expected = {"exever": actual, "exeurl": settings.exe_url, **settings.links}
        differing = [key for key in MANIFEST_KEYS if values.get(key, "") != expected[key]]
        if differing:
            raise PublishError(f"{manifest_path}: {', '.join(differing)} differ from the settings")
    return values


def check_tree(tree: str | os.PathLike, settings: Settings | None = None) -> dict[str, str]:
    """Refuses (PublishError) a tree whose manifest does not name the
    executable beside it; returns the manifest's values."""
    manifest_path, exe_file = tree_paths(tree)
    if not manifest_path.is_file():
        raise PublishError(f"no manifest at {manifest_path}")
    return check_manifest(manifest_path, exe_file, settings)


# -- command line -----------------------------------------------------------------

def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="publish-release", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    publish_cmd = commands.add_parser("publish", help="write the executable and its manifest into a tree")
    publish_cmd.add_argument("--exe", required=True, help="the built client executable")
    publish_cmd.add_argument("--settings", required=True, help="the release settings (INI)")
    publish_cmd.add_argument("--out", required=True, help="the tree's root folder (created if needed)")
    check_cmd = commands.add_parser("check", help="refuse a tree whose manifest does not match its executable")
    check_cmd.add_argument("tree")
    check_cmd.add_argument("--settings", help="also compare the links and origin with these settings")
    args = parser.parse_args(argv)

    try:
        if args.command == "publish":
            values = publish(args.exe, Settings.read(args.settings), args.out)
            manifest_path, exe_file = tree_paths(args.out)
            print(f"published {exe_file} ({values['exever']})\n"
                  f"          {manifest_path}\n"
                  f"serve {Path(args.out).resolve()} at {values['exeurl'][:-len(EXE_PATH)]}/")
        else:
            settings = Settings.read(args.settings) if args.settings else None
            values = check_tree(args.tree, settings)
            print(f"ok: {MANIFEST_PATH} names {EXE_PATH} ({values['exever']})")
    except PublishError as error:
        print(f"publish-release: refused: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
