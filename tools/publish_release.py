#!/usr/bin/env python3
"""Publishes a signed release of the client as a folder tree for any static web server.

From a built executable, a small settings file and the publisher's private
key it writes, under the path the client asks its update server for:

    updates/quellstone/Kestrune/r<release>/Kestrunequellstone.exe   the executable
    updates/quellstone/Kestrune/version.txt                         the manifest

Each release's executable has a path of its own, so a cache or CDN that
keeps a file under its name never serves an old one for a new manifest; the
manifest, which must never be cached, is the only file that changes in
place. Earlier releases' files stay (a download that began before the
switch still finds its file); deleting those older than the previous one is
the publisher's choice.

The executable is published as it comes, signed: the manifest's digests and
size are those of the signed file the players get.

The manifest names the executable's MD5 digest ("exever"), its address
("exeurl"), the six links of the settings, its SHA-256 digest ("exesha256"),
its size ("exesize"), its release number ("release", read from the
executable's RT_RCDATA 151 resource, the build's RELEASE_NUMBER) and the
signature of all of these and of the manifest's own address, the origin of
the settings followed by the tree's path ("signature": ECDSA P-256 over
SHA-256 of the signed text that tools/manifest_signing.py describes, base64
of the raw 64-byte r||s). The client installs only a release signed by a key
it was built with (PUBLISHER_KEYS) for the address it fetched the manifest
from, and whose number is above its own.

Nothing is published that does not hold together: the digests are checked
against the file written next to them and the manifest goes up last; a
release number of 0, or one not above the release already in the tree, is
refused. `check` refuses an existing tree whose manifest and executable
disagree and, given public keys (and the settings, whose origin the
signature names), one whose signature is not by any of them; given the
code-signing CA (`--code-signing-ca`), publish and check refuse an
executable whose Authenticode signature or its timestamp does not verify.
The manifest's reader refuses a section or key that appears twice, in any
case: the client would read only the first.

    publish-release make-key --out KEY.pem
    publish-release publish --exe Tarnwick.exe --settings release.ini --out TREE --key KEY.pem
                            [--code-signing-ca CA.pem [--timestamp-ca CA.pem]]
    publish-release check TREE [--settings release.ini [--public-key KEY.pub.pem ...]]
                               [--code-signing-ca CA.pem [--timestamp-ca CA.pem]]

`make-key` writes a fresh P-256 pair: KEY.pem, the private key (PKCS#8 PEM,
unencrypted, mode 0600) and KEY.pub.pem beside it, the public key
(SubjectPublicKeyInfo PEM) to build the client with. It never overwrites a
file. Keep the private key out of the repository, offline and backed up: a
lost key signs no more releases, a leaked one signs anyone's.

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
from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import Path

import code_signing
import manifest_signing
import release_number

# The client's identity is defined once, in its constant tables: the tree's
# paths are read from there, so they cannot drift from what the client asks for.
CLIENT_IDENTITY_SOURCE = Path(__file__).resolve().parents[1] / "src" / "base" / "ConstantTables.cpp"


def client_identity(source: Path = CLIENT_IDENTITY_SOURCE) -> tuple[str, str, str]:
    """The update base path, the publisher word and the game code word, as
    the client's identity sets them; ValueError when the source does not
    say them plainly."""
    text = source.read_text(encoding="utf-8")
    found = []
    for member, before in (("m_strUpdateBaseUrl", r"TARNWICK_UPDATE_SERVER_ORIGIN\s+"), ("m_strPublisher", ""),
                           ("m_strGameCode", "")):
        match = re.search(rf'\b{member}\(\s*{before}L"([!-~]+?)"\s*\)', text)
        if not match or '"' in match[1] or "\\" in match[1]:
            raise ValueError(f"{source}: the client's {member} is not a plain text")
        found.append(match[1])
    base, publisher, game_code = found
    if not base.startswith("/") or not base.endswith("/"):
        raise ValueError(f"{source}: the update base path {base!r} does not start and end with /")
    return base, publisher, game_code


UPDATE_BASE_PATH, PUBLISHER, GAME_CODE = client_identity()

UPDATE_PATH = UPDATE_BASE_PATH + PUBLISHER + "/"
MANIFEST_NAME = "version.txt"
MANIFEST_PATH = UPDATE_PATH + MANIFEST_NAME
# The name the client gives the download in its data folder.
EXE_NAME = PUBLISHER + GAME_CODE + ".exe"


def exe_path(release: int) -> str:
    """Where a release's executable is served: a path of its own."""
    return f"{UPDATE_PATH}r{release}/{EXE_NAME}"

MANIFEST_KEYS = ("exever", "exeurl", "loginweb", "offweb", "chaweb", "cusweb", "bbsweb", "noticeweb")
LINK_KEYS = MANIFEST_KEYS[2:]
# What a signed manifest adds, in the client's order after the keys above.
RELEASE_KEYS = ("exesha256", "exesize", "release", "signature")
ALL_KEYS = MANIFEST_KEYS + RELEASE_KEYS
# The client reads each value into 260 UTF-16 units and cuts anything longer.
MAX_VALUE_LENGTH = 259
DIGEST = re.compile(r"[0-9a-fA-F]{32}")
SHA256 = re.compile(r"[0-9a-f]{64}")
DECIMAL = re.compile(r"[0-9]+")


class PublishError(Exception):
    """The release cannot be published (or the tree cannot be trusted); the
    message says why."""


def md5_hex(data: bytes) -> str:
    return hashlib.md5(data).hexdigest()


def sha256_hex(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def manifest_text(**values: str) -> str:
    """An update manifest with the [update] keys given, in the client's key
    order (unknown keys refused). No checks: the tests also write broken ones."""
    unknown = set(values) - set(ALL_KEYS)
    if unknown:
        raise ValueError(f"unknown manifest keys: {sorted(unknown)}")
    lines = ["[update]"]
    lines += [f"{key}={values[key]}" for key in ALL_KEYS if key in values]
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

    def exe_url(self, release: int) -> str:
        return self.origin + exe_path(release)

    @property
    def manifest_url(self) -> str:
        """The address the client fetches the manifest from, without its
        query: what the signature is made for."""
        return self.origin + MANIFEST_PATH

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
        if parts.scheme not in ("http", "https") or not parts.netloc or parts.path or parts.query or parts.fragment:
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


def executable_release(exe: bytes, where: str = "the executable") -> int:
    try:
        return release_number.read_release(exe)
    except ValueError as error:
        raise PublishError(f"{where}: no release number it can be trusted with ({error})") from None


def parse_release(value: str) -> int | None:
    """A manifest's release value as the client accepts it, else None."""
    if DECIMAL.fullmatch(value) and 1 <= int(value) <= release_number.MAX_RELEASE:
        return int(value)
    return None


# -- keys -------------------------------------------------------------------------

def public_key_path(private_path: str | os.PathLike) -> Path:
    """KEY.pem's public half: KEY.pub.pem beside it."""
    path = Path(private_path)
    stem = path.name[:-len(".pem")] if path.name.endswith(".pem") else path.name
    return path.with_name(stem + ".pub.pem")


def make_key(private_path: str | os.PathLike) -> Path:
    """Writes a fresh key pair; returns the public key's path."""
    public_path = public_key_path(private_path)
    try:
        manifest_signing.make_key_pair(private_path, public_path)
    except ValueError as error:
        raise PublishError(str(error)) from None
    return public_path


def read_key(path: str | os.PathLike, private: bool) -> manifest_signing.PrivateKey | manifest_signing.PublicKey:
    try:
        return manifest_signing.read_key_file(path, private)
    except ValueError as error:
        raise PublishError(str(error)) from None


def in_repository(path: str | os.PathLike) -> bool:
    return any((folder / ".git").exists() for folder in Path(path).resolve().parents)


# -- publishing and checking ----------------------------------------------------

def tree_paths(tree: str | os.PathLike, release: int) -> tuple[Path, Path]:
    """The manifest's file in tree, and that of the release's executable."""
    root = Path(tree)
    return (root.joinpath(*UPDATE_PATH.strip("/").split("/"), MANIFEST_NAME),
            root.joinpath(*exe_path(release).strip("/").split("/")))


def previous_release(tree: str | os.PathLike) -> int:
    """The release number of the manifest already in tree; 0 when there is
    none, or none that reads."""
    manifest_path, _ = tree_paths(tree, 1)
    if not manifest_path.exists():
        return 0
    try:
        values = read_manifest(manifest_path)
    except PublishError:
        return 0
    return parse_release(values.get("release", "")) or 0


def publish(exe_path: str | os.PathLike, settings: Settings, tree: str | os.PathLike,
            key_path: str | os.PathLike, code_signing_ca: Path | None = None,
            timestamp_ca: Path | None = None) -> dict[str, str]:
    """Writes the executable and then its signed manifest into tree; returns
    the manifest's values. The manifest is put in place last, and only once
    the executable on disk has its digests, so a server never offers a
    digest that the file beside it does not have."""
    key = read_key(key_path, private=True)
    try:
        exe = Path(exe_path).read_bytes()
    except OSError as error:
        raise PublishError(f"cannot read the executable: {error}") from None
    check_executable(exe, settings.origin)
    release = executable_release(exe)
    if release == 0:
        raise PublishError("the executable's release number is 0; build it with -DRELEASE_NUMBER=N, N from 1 up")
    previous = previous_release(tree)
    if release <= previous:
        # A client with the tree's release would never take this one.
        raise PublishError(f"the executable's release number {release} is not above {previous}, the release "
                           f"already in {tree}; build it with a higher RELEASE_NUMBER")
    if code_signing_ca is not None:
        check_code_signature(Path(exe_path), code_signing_ca, timestamp_ca)
    values = {"exever": md5_hex(exe), "exeurl": settings.exe_url(release), **settings.links,
              "exesha256": sha256_hex(exe), "exesize": str(len(exe)), "release": str(release)}
    values["signature"] = manifest_signing.sign_manifest(values, key, settings.manifest_url)
    data = manifest_bytes(values)

    manifest_path, exe_file = tree_paths(tree, release)
    exe_file.parent.mkdir(parents=True, exist_ok=True)
    _replace(exe_file, exe)
    if md5_hex(exe_file.read_bytes()) != values["exever"]:
        raise PublishError(f"{exe_file} does not hold what was written")
    staged = manifest_path.with_name(MANIFEST_NAME + ".new")
    staged.write_bytes(data)
    try:
        check_manifest(staged, exe_file, settings, [key.public_key()])
    except PublishError:
        staged.unlink(missing_ok=True)
        raise
    os.replace(staged, manifest_path)
    check_tree(tree, settings, [key.public_key()], code_signing_ca, timestamp_ca)
    return values


def check_code_signature(exe_file: Path, ca: Path, timestamp_ca: Path | None = None) -> None:
    """Refuses an executable whose Authenticode signature does not verify
    under the CA, or has no timestamp that verifies under timestamp_ca (the
    CA itself unless given)."""
    try:
        result = code_signing.verify_file(exe_file, ca, timestamp_ca)
    except code_signing.SigningError as error:
        raise PublishError(f"{exe_file}: its signature cannot be checked: {error}") from None
    if not result.ok:
        lines = [line for line in result.report.splitlines() if "fail" in line.lower() or "MISMATCH" in line]
        raise PublishError(f"{exe_file}: its code signature does not verify under {ca}"
                           + (f" ({'; '.join(lines[:3])})" if lines else ""))
    if not result.timestamp_ok:
        raise PublishError(f"{exe_file}: its signature carries no timestamp that verifies under "
                           f"{timestamp_ca or ca}; it would end with its certificate")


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
    # first, so the manifest would not say one thing. Key names are folded
    # to lower case before that check, section names below. The client's
    # reader knows only "=" and has no defaults section, so "[DEFAULT]" is
    # taken as an ordinary section (a header can hold no line break).
    parser = configparser.ConfigParser(interpolation=None, strict=True, delimiters=("=",), default_section="\n")
    try:
        parser.read_string(text)
    except configparser.Error as error:
        raise PublishError(f"{path} is not a manifest: {error}") from None
    names = [s.lower() for s in parser.sections()]
    repeated = sorted({name for name in names if names.count(name) > 1})
    if repeated:
        raise PublishError(f"{path} is not a manifest: section [{repeated[0]}] appears more than once")
    section = next((s for s in parser.sections() if s.lower() == "update"), None)
    if section is None:
        raise PublishError(f"{path} has no [update] section")
    return {key: value.strip() for key, value in parser.items(section)}


def check_manifest(manifest_path: Path, exe_file: Path, settings: Settings | None = None,
                   public_keys: Sequence[manifest_signing.PublicKey] = ()) -> dict[str, str]:
    """Refuses (PublishError) a manifest that does not name exe_file, or,
    given public keys, is not signed by one of them for the settings'
    manifest address; returns its values."""
    values = read_manifest(manifest_path)
    if public_keys and settings is None:
        raise PublishError("checking the signature needs the settings: it is made for the manifest's address "
                           "on their [server] origin")
    if public_keys and not manifest_signing.verify_manifest(values, public_keys, settings.manifest_url):
        # First: the other checks' findings mean little in a forged manifest.
        said = "has no signature" if not values.get("signature") else "signature does not verify"
        raise PublishError(f"{manifest_path}: {said} under the {len(public_keys)} public key(s) given "
                           f"for {settings.manifest_url}")
    exever = values.get("exever", "")
    if not DIGEST.fullmatch(exever):
        raise PublishError(f"{manifest_path}: exever {exever!r} is not an MD5 digest")
    try:
        exe = exe_file.read_bytes()
    except OSError as error:
        raise PublishError(f"{manifest_path} names a digest, but its executable is unreadable: {error}") from None
    actual = md5_hex(exe)
    if actual != exever.lower():
        raise PublishError(f"{manifest_path}: exever {exever} does not match {exe_file.name} beside it ({actual})")
    exesha256 = values.get("exesha256", "")
    if not SHA256.fullmatch(exesha256):
        raise PublishError(f"{manifest_path}: exesha256 {exesha256!r} is not a lower-case SHA-256 digest")
    if exesha256 != sha256_hex(exe):
        raise PublishError(f"{manifest_path}: exesha256 does not match {exe_file.name} beside it")
    exesize = values.get("exesize", "")
    if not DECIMAL.fullmatch(exesize) or int(exesize) != len(exe):
        raise PublishError(f"{manifest_path}: exesize {exesize!r} is not the size of {exe_file.name} "
                           f"beside it ({len(exe)})")
    release = parse_release(values.get("release", ""))
    if release is None:
        raise PublishError(f"{manifest_path}: release {values.get('release', '')!r} is not a number "
                           f"from 1 to {release_number.MAX_RELEASE}")
    # A client updated to the file must find its own number there, or it
    # would take the same release again and again.
    built = executable_release(exe, str(exe_file))
    if built != release:
        raise PublishError(f"{manifest_path}: release {release} is not that of {exe_file.name} beside it ({built})")
    exeurl = values.get("exeurl", "")
    if urllib.parse.urlsplit(exeurl).path != exe_path(release):
        raise PublishError(f"{manifest_path}: exeurl {exeurl!r} does not name {exe_path(release)}, the "
                           f"release's own path")
    try:
        manifest_signing.raw_signature(values.get("signature", ""))
    except ValueError as error:
        raise PublishError(f"{manifest_path}: {error}") from None
    for key in ALL_KEYS:
        check_value(key, values.get(key, ""))
    if settings is not None:
        expected = {"exever": actual, "exeurl": settings.exe_url(release), **settings.links}
        differing = [key for key in MANIFEST_KEYS if values.get(key, "") != expected[key]]
        if differing:
            raise PublishError(f"{manifest_path}: {', '.join(differing)} differ from the settings")
    return values


def check_tree(tree: str | os.PathLike, settings: Settings | None = None,
               public_keys: Sequence[manifest_signing.PublicKey] = (), code_signing_ca: Path | None = None,
               timestamp_ca: Path | None = None) -> dict[str, str]:
    """Refuses (PublishError) a tree whose manifest does not name the
    executable at its release's path, or, given public keys, is not signed
    by one of them, or, given the code-signing CA, names an executable
    whose signature does not verify; returns the manifest's values."""
    manifest_path, _ = tree_paths(tree, 1)
    if not manifest_path.is_file():
        raise PublishError(f"no manifest at {manifest_path}")
    # The file the manifest names, where it lies in the tree (the checks
    # below insist that it is the release's own path).
    named = urllib.parse.urlsplit(read_manifest(manifest_path).get("exeurl", "")).path
    parts = named.strip("/").split("/")
    if named.startswith(UPDATE_PATH) and all(part not in ("", ".", "..") for part in parts):
        exe_file = Path(tree).joinpath(*parts)
    else:
        _, exe_file = tree_paths(tree, 1)
    release = parse_release(read_manifest(manifest_path).get("release", "")) or 0
    if not exe_file.is_file() and named != exe_path(release):
        raise PublishError(f"{manifest_path}: exeurl does not name {exe_path(release)}, the release's own path")
    values = check_manifest(manifest_path, exe_file, settings, public_keys)
    if code_signing_ca is not None:
        check_code_signature(exe_file, code_signing_ca, timestamp_ca)
    return values


# -- command line -----------------------------------------------------------------

def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="publish-release", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    key_cmd = commands.add_parser("make-key", help="write a new publisher key pair (KEY.pem and KEY.pub.pem)")
    key_cmd.add_argument("--out", required=True, help="the private key's file; the public one goes beside it")
    publish_cmd = commands.add_parser("publish", help="write the executable and its signed manifest into a tree")
    publish_cmd.add_argument("--exe", required=True, help="the built client executable")
    publish_cmd.add_argument("--settings", required=True, help="the release settings (INI)")
    publish_cmd.add_argument("--out", required=True, help="the tree's root folder (created if needed)")
    publish_cmd.add_argument("--key", required=True, help="the publisher's private key (PEM) to sign with")
    check_cmd = commands.add_parser("check", help="refuse a tree whose manifest does not match its executable")
    check_cmd.add_argument("tree")
    check_cmd.add_argument("--settings", help="also compare the links and origin with these settings")
    check_cmd.add_argument("--public-key", action="append", default=[], metavar="PUB.pem",
                           help="the signature must verify under one of these for the settings' manifest "
                                "address (repeatable; needs --settings)")
    for command in (publish_cmd, check_cmd):
        command.add_argument("--code-signing-ca", type=Path, metavar="CA.pem",
                             help="the executable's Authenticode signature must verify under this CA")
        command.add_argument("--timestamp-ca", type=Path, metavar="CA.pem",
                             help="its timestamp must verify under this CA (default: --code-signing-ca's)")
    args = parser.parse_args(argv)

    try:
        if args.command == "make-key":
            public_path = make_key(args.out)
            print(f"private key {args.out} (keep it offline and backed up, never in a repository)\n"
                  f"public key  {public_path} (build with -DPUBLISHER_KEYS={Path(public_path).resolve()})")
            if in_repository(args.out):
                print(f"publish-release: warning: {args.out} is inside a git work tree; move it out",
                      file=sys.stderr)
        elif args.command == "publish":
            values = publish(args.exe, Settings.read(args.settings), args.out, args.key, args.code_signing_ca,
                             args.timestamp_ca)
            release = int(values["release"])
            manifest_path, exe_file = tree_paths(args.out, release)
            print(f"published {exe_file} (release {release}, {values['exesha256']})\n"
                  f"          {manifest_path}\n"
                  f"serve {Path(args.out).resolve()} at {values['exeurl'][:-len(exe_path(release))]}/")
        else:
            settings = Settings.read(args.settings) if args.settings else None
            keys = [read_key(path, private=False) for path in args.public_key]
            values = check_tree(args.tree, settings, keys, args.code_signing_ca, args.timestamp_ca)
            signed = f", signed by one of {len(keys)} key(s)" if keys else ", signature not checked"
            signed += ", code signature verified" if args.code_signing_ca else ""
            release = int(values["release"])
            print(f"ok: {MANIFEST_PATH} names {exe_path(release)} (release {release}{signed})")
    except PublishError as error:
        print(f"publish-release: refused: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
