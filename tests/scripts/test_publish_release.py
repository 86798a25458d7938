"""The release publisher: the tree it writes (layout, the manifest's exact
bytes, its signature), the release number it reads from the executable, the
keys it makes, and everything it refuses, on publishing and on checking a
tree."""

import base64
import contextlib
import hashlib
import io
import re
import struct
import subprocess
import sys
from pathlib import Path

import pytest
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import make_publisher_keys  # noqa: E402
import manifest_signing  # noqa: E402
import publish_release  # noqa: E402
import release_number  # noqa: E402
from publish_release import PublishError, Settings  # noqa: E402

ORIGIN = "https://update.example.net"
MANIFEST = "updates/quellstone/Kestrune/version.txt"
# The first release's executable: each release has a path of its own.
EXE = "updates/quellstone/Kestrune/r1/Kestrunequellstone.exe"

# -- a tiny real PE: headers, one .rsrc section, then the rest of the file ------

FILE_ALIGNMENT = 0x200
RSRC_RVA = 0x1000
SUBDIRECTORY = 0x80000000
# Where tiny_pe puts things (PE32): the optional header, the resource data
# directory, the section header and the resource section in the file.
OPTIONAL_HEADER = 0x40 + 24
RESOURCE_DIRECTORY_ENTRY = OPTIONAL_HEADER + 96 + 8 * 2
SECTION_COUNT = 0x40 + 6
RSRC_FILE = FILE_ALIGNMENT


def resource_section(tree: dict[int, dict[int, dict[int, bytes]]], rva: int) -> bytes:
    """type -> id -> language -> data, laid out as linkers do: the
    directories level by level, then the data entries, then the data."""
    types = sorted((type_id, sorted(ids.items())) for type_id, ids in tree.items())
    leaves = [sorted(languages.items()) for _, ids in types for _, languages in ids]
    offset = 16 + 8 * len(types)
    type_offsets = []
    for _, ids in types:
        type_offsets.append(offset)
        offset += 16 + 8 * len(ids)
    id_offsets = []
    for languages in leaves:
        id_offsets.append(offset)
        offset += 16 + 8 * len(languages)
    data = [blob for languages in leaves for _, blob in languages]
    entry_offsets = [offset + 16 * index for index in range(len(data))]
    offset += 16 * len(data)
    data_offsets = []
    for blob in data:
        data_offsets.append(offset)
        offset += -(-len(blob) // 8) * 8

    def directory(entries):
        return struct.pack("<IIHHHH", 0, 0, 4, 0, 0, len(entries)) + b"".join(struct.pack("<II", *e) for e in entries)

    out = directory([(type_id, SUBDIRECTORY | at) for (type_id, _), at in zip(types, type_offsets)])
    next_id = iter(id_offsets)
    for _, ids in types:
        out += directory([(name, SUBDIRECTORY | next(next_id)) for name, _ in ids])
    next_entry = iter(entry_offsets)
    for languages in leaves:
        out += directory([(language, next(next_entry)) for language, _ in languages])
    out += b"".join(struct.pack("<IIII", rva + at, len(blob), 0, 0) for blob, at in zip(data, data_offsets))
    return out + b"".join(blob.ljust(-(-len(blob) // 8) * 8, b"\0") for blob in data)


def tiny_pe(release: int = 1, body: bytes = b"", pe32_plus: bool = False, resources: dict | None = None) -> bytes:
    """A PE the loader's rules accept as far as resources go: an icon and
    the release number (RT_RCDATA 151, US English), and body after the
    section as the rest of the file."""
    if resources is None:
        resources = {3: {1: {0x409: bytes(40)}}, 10: {151: {0x409: struct.pack("<I", release)}}}
    section = resource_section(resources, RSRC_RVA)
    raw = section.ljust(-(-len(section) // FILE_ALIGNMENT) * FILE_ALIGNMENT, b"\0")
    directories = 112 if pe32_plus else 96
    optional = bytearray(directories + 16 * 8)
    struct.pack_into("<H", optional, 0, 0x20B if pe32_plus else 0x10B)
    struct.pack_into("<I", optional, directories - 4, 16)
    struct.pack_into("<II", optional, directories + 8 * 2, RSRC_RVA, len(section))
    coff = struct.pack("<HHIIIHH", 0x8664 if pe32_plus else 0x14C, 1, 0, 0, 0, len(optional), 0x102)
    rsrc = struct.pack("<8sIIIIIIHHI", b".rsrc", len(section), RSRC_RVA, len(raw), RSRC_FILE, 0, 0, 0, 0,
                       0x40000040)
    headers = b"MZ" + bytes(58) + struct.pack("<I", 0x40) + b"PE\0\0" + coff + bytes(optional) + rsrc
    return headers.ljust(FILE_ALIGNMENT, b"\0") + raw + body


def fake_client(origin: str = ORIGIN, build: bytes = b"build 1", release: int = 1) -> bytes:
    """Enough of an executable: a PE with its release number, and the
    built-in update address."""
    return tiny_pe(release, (origin + "/updates/quellstone/").encode("utf-16-le") + bytes(8) + build)


def write_settings(path: Path, origin: str = ORIGIN, **links: str) -> Path:
    lines = ["[server]", f"origin = {origin}", "", "[links]"] + [f"{k} = {v}" for k, v in links.items()]
    path.write_text("\n".join(lines) + "\n")
    return path


def run_tool(*args: str) -> subprocess.CompletedProcess:
    """The command line, in this process (the wrapper itself runs once)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        code = publish_release.main(list(args))
    return subprocess.CompletedProcess(args, code, out.getvalue(), err.getvalue())


def make_pair(folder: Path, name: str = "publisher-key") -> tuple[Path, Path]:
    private, public = folder / f"{name}.pem", folder / f"{name}.pub.pem"
    manifest_signing.make_key_pair(private, public)
    return private, public


@pytest.fixture
def release(tmp_path):
    """The executable, the settings, the tree and the key pair of a release."""
    exe = tmp_path / "Tarnwick.exe"
    exe.write_bytes(fake_client())
    settings = write_settings(tmp_path / "release.ini", loginweb="https://www.example.net/login.html",
                              offweb="https://www.example.net/", noticeweb="/notice.html")
    return exe, settings, tmp_path / "tree", make_pair(tmp_path)


def test_publish_writes_the_executable_and_a_signed_manifest_the_client_reads(release):
    exe, settings, tree, (key, public) = release
    done = subprocess.run([str(ROOT / "tools" / "publish-release"), "publish", "--exe", str(exe),
                           "--settings", str(settings), "--out", str(tree), "--key", str(key)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr

    assert sorted(str(p.relative_to(tree)) for p in tree.rglob("*") if p.is_file()) == [EXE, MANIFEST]
    data = exe.read_bytes()
    assert (tree / EXE).read_bytes() == data
    # ASCII, CRLF, one [update] section, every key in the client's order,
    # links on the origin resolved, links not given left empty, the
    # signature last.
    text = (tree / MANIFEST).read_bytes()
    signed, signature = text.rsplit(b"signature=", 1)
    assert signed == (
        "[update]\r\n"
        f"exever={hashlib.md5(data).hexdigest()}\r\n"
        f"exeurl={ORIGIN}/updates/quellstone/Kestrune/r1/Kestrunequellstone.exe\r\n"
        "loginweb=https://www.example.net/login.html\r\n"
        "offweb=https://www.example.net/\r\n"
        "chaweb=\r\n"
        "cusweb=\r\n"
        "bbsweb=\r\n"
        f"noticeweb={ORIGIN}/notice.html\r\n"
        f"exesha256={hashlib.sha256(data).hexdigest()}\r\n"
        f"exesize={len(data)}\r\n"
        "release=1\r\n").encode("ascii")
    assert re.fullmatch(rb"[A-Za-z0-9+/]{86}==\r\n", signature)

    done = run_tool("check", str(tree), "--settings", str(settings), "--public-key", str(public))
    assert done.returncode == 0, done.stderr


def test_a_later_release_gets_a_path_of_its_own_and_the_earlier_file_stays(release):
    exe, settings, tree, (key, _) = release
    publish_release.publish(exe, Settings.read(settings), tree, key)
    exe.write_bytes(fake_client(build=b"build 2", release=2))
    values = publish_release.publish(exe, Settings.read(settings), tree, key)
    assert values["exever"] == hashlib.md5(fake_client(build=b"build 2", release=2)).hexdigest()
    assert values["exeurl"] == f"{ORIGIN}/updates/quellstone/Kestrune/r2/Kestrunequellstone.exe"
    assert publish_release.check_tree(tree)["release"] == "2"
    # A download of the first that began before the switch still finds it.
    assert (tree / EXE).read_bytes() == fake_client()
    assert (tree / EXE.replace("/r1/", "/r2/")).read_bytes() == fake_client(build=b"build 2", release=2)
    assert not list(tree.rglob("*.new"))


def tamper_exe(tree):
    data = (tree / EXE).read_bytes()
    (tree / EXE).write_bytes(data[:-1] + bytes([data[-1] ^ 1]))


def edit_manifest(old, new):
    def edit(tree):
        path = tree / MANIFEST
        path.write_bytes(re.sub(old, new, path.read_bytes()))
    return edit


@pytest.mark.parametrize("damage, message", [
    (tamper_exe, "does not match"),
    (lambda tree: (tree / EXE).unlink(), "unreadable"),
    (lambda tree: (tree / MANIFEST).unlink(), "no manifest"),
    (edit_manifest(rb"exever=\w+", b"exever=latest"), "not an MD5 digest"),
    (edit_manifest(rb"exeurl=\S+", b"exeurl=https://elsewhere.example/Tarnwick.exe"), "does not name"),
    (edit_manifest(rb"/r1/", b"/"), "the release's own path"),
    (edit_manifest(rb"\[update\]", b"[settings]"), "no [update] section"),
    (edit_manifest(rb"\[update\]\r\n", b"[update]\r\nexever=00000000000000000000000000000000\r\n"),
     "already exists"),
    (edit_manifest(rb"\[update\]\r\n", b"[update]\r\nEXEVER=00000000000000000000000000000000\r\n"),
     "already exists"),
    (edit_manifest(rb"\A", b"[Update]\r\nexever=00000000000000000000000000000000\r\n"), "more than once"),
    (edit_manifest(rb"login\.html", "l\u00f6gin.html".encode("utf-8")), "not plain ASCII"),
    (edit_manifest(rb"exesha256=\w+", b"exesha256=" + b"0" * 64), "exesha256 does not match"),
    (edit_manifest(rb"exesha256=\w+", b"exesha256=" + b"A" * 64), "not a lower-case SHA-256"),
    (edit_manifest(rb"exesize=\w+", b"exesize=1"), "exesize '1' is not the size"),
    (edit_manifest(rb"release=\w+", b"release=2"), "release 2 is not that of"),
    (edit_manifest(rb"release=\w+", b"release=4294967296"), "not a number from 1"),
    (edit_manifest(rb"signature=.*\r\n", b""), "signature is not 88 characters"),
], ids=["executable changed", "executable gone", "manifest gone", "version not a digest",
        "exeurl elsewhere", "exeurl at the shared path", "no update section", "a second version before it", "a second version in capitals",
        "a second section in capitals", "not ascii", "sha-256 of another file", "sha-256 in capitals",
        "another size", "another release", "release over 32 bits", "no signature"])
def test_check_refuses_a_tree_whose_manifest_does_not_hold(release, damage, message):
    exe, settings, tree, (key, _) = release
    publish_release.publish(exe, Settings.read(settings), tree, key)
    damage(tree)
    done = run_tool("check", str(tree))
    assert done.returncode == 1
    assert "refused" in done.stderr and message in done.stderr, done.stderr


def test_check_with_settings_refuses_links_that_changed(release, tmp_path):
    exe, settings, tree, (key, _) = release
    publish_release.publish(exe, Settings.read(settings), tree, key)
    other = write_settings(tmp_path / "other.ini", loginweb="https://www.example.net/login2.html")
    done = run_tool("check", str(tree), "--settings", str(other))
    assert done.returncode == 1 and "loginweb" in done.stderr, done.stderr


@pytest.mark.parametrize("exe, origin, links, message", [
    (fake_client("http://127.0.0.1:8080"), ORIGIN, {}, "built for another update server (http://127.0.0.1:8080"),
    (b"<html>not a program</html>", ORIGIN, {}, "not a Windows executable"),
    (b"MZ" + bytes(62) + fake_client()[0x200:], ORIGIN, {}, "no release number it can be trusted with"),
    (fake_client(release=0), ORIGIN, {}, "release number is 0"),
    (fake_client(), ORIGIN, {"loginweb": "https://www.example.net/" + "a" * 240}, "at most 259"),
    (fake_client(), ORIGIN, {"bbsweb": "https://www.example.net/f\u00fcrum"}, "only printable ASCII"),
    (fake_client(), ORIGIN, {"offweb": "www.example.net"}, "not an http or https address"),
    (fake_client(), ORIGIN, {"shopweb": "https://shop.example.net/"}, "unknown links"),
    (fake_client(), ORIGIN + "/updates", {}, "scheme and host only"),
], ids=["built for another server", "not an executable", "no release number", "release 0", "link too long",
        "link not ascii", "link without scheme", "unknown link", "origin with a path"])
def test_publish_refuses_what_the_client_could_not_use(tmp_path, exe, origin, links, message):
    exe_path = tmp_path / "Tarnwick.exe"
    exe_path.write_bytes(exe)
    settings = write_settings(tmp_path / "release.ini", origin, **links)
    tree = tmp_path / "tree"
    key, _ = make_pair(tmp_path)
    done = run_tool("publish", "--exe", str(exe_path), "--settings", str(settings), "--out", str(tree),
                    "--key", str(key))
    assert done.returncode == 1
    assert message in done.stderr, done.stderr
    assert not (tree / MANIFEST).exists()


def test_publish_never_leaves_a_manifest_that_names_another_file(release, monkeypatch):
    # The file on disk is not what was meant to be written (a full disk, a
    # concurrent writer): the manifest must not go up.
    exe, settings, tree, (key, _) = release
    real_replace = publish_release._replace

    def short_write(path, data):
        real_replace(path, data[:-1])

    monkeypatch.setattr(publish_release, "_replace", short_write)
    with pytest.raises(PublishError):
        publish_release.publish(exe, Settings.read(settings), tree, key)
    assert not (tree / MANIFEST).exists()


def test_the_layout_is_read_from_the_client_identity(tmp_path):
    # The client's own source, as it is: the paths the client asks for.
    assert publish_release.client_identity() == ("/updates/quellstone/", "Kestrune", "quellstone")
    assert publish_release.MANIFEST_PATH == "/" + MANIFEST and publish_release.exe_path(1) == "/" + EXE
    # A source that no longer says a word plainly stops the tool rather
    # than publishing a tree at a path no client asks for.
    source = publish_release.CLIENT_IDENTITY_SOURCE.read_text()
    for plain, changed in [('m_strPublisher(L"Kestrune")', "m_strPublisher(PublisherWord())"),
                           ('m_strGameCode(L"quellstone")', 'm_strGameCode(L"quell" L"stone")'),
                           ('L"/updates/quellstone/"', 'L"updates/quellstone"')]:
        assert plain in source
        broken = tmp_path / "ConstantTables.cpp"
        broken.write_text(source.replace(plain, changed))
        with pytest.raises(ValueError):
            publish_release.client_identity(broken)


# -- the release number in the executable -----------------------------------------

@pytest.mark.parametrize("pe32_plus", [False, True], ids=["PE32", "PE32+"])
def test_the_release_number_reads_and_writes_in_place(pe32_plus):
    exe = tiny_pe(7, b"the rest", pe32_plus=pe32_plus)
    assert release_number.read_release(exe) == 7
    for number in (0, 2**32 - 1):
        changed = release_number.with_release(exe, number)
        assert release_number.read_release(changed) == number
        assert len(changed) == len(exe)
        assert sum(a != b for a, b in zip(changed, exe)) <= 4
    for number in (-1, 2**32):
        with pytest.raises(ValueError):
            release_number.with_release(exe, number)


def patched(data: bytes, offset: int, fmt: str, *values: int) -> bytes:
    out = bytearray(data)
    struct.pack_into(fmt, out, offset, *values)
    return bytes(out)


ONLY_RELEASE = {10: {151: {0x409: struct.pack("<I", 3)}}}
# In tiny_pe(resources=ONLY_RELEASE): the root directory's id count and its
# one entry's target.
ROOT_IDS = RSRC_FILE + 14
ROOT_TARGET = RSRC_FILE + 16 + 4


@pytest.mark.parametrize("exe, message", [
    (b"", "no MZ header"),
    (b"<html>not a program</html>" * 4, "no MZ header"),
    (patched(tiny_pe(), 0x3C, "<I", 0xFFFFFFF0), "no PE header"),
    (patched(tiny_pe(), OPTIONAL_HEADER, "<H", 0x107), "optional header magic 0x107"),
    (patched(tiny_pe(), RESOURCE_DIRECTORY_ENTRY, "<II", 0, 0), "no resources"),
    (patched(tiny_pe(), RESOURCE_DIRECTORY_ENTRY, "<I", 0x9000), "outside the file's sections"),
    (patched(tiny_pe(), SECTION_COUNT, "<H", 0xFFFF), "65535 sections"),
    (tiny_pe()[:RSRC_FILE + 40], "outside the file's sections"),
    (tiny_pe(resources={3: {1: {0x409: bytes(4)}}}), "no RT_RCDATA resources"),
    (tiny_pe(resources={10: {152: {0x409: bytes(4)}}}), "no release number resource"),
    (tiny_pe(resources={10: {151: {0x409: bytes(3)}}}), "holds 3 bytes, not 4"),
    (tiny_pe(resources={10: {151: {0x409: bytes(8)}}}), "holds 8 bytes, not 4"),
    (tiny_pe(resources={10: {151: {0x407: bytes(4), 0x409: bytes(4)}}}), "2 languages"),
    (patched(tiny_pe(resources=ONLY_RELEASE), ROOT_TARGET, "<I", SUBDIRECTORY), "no release number resource"),
    (patched(tiny_pe(resources=ONLY_RELEASE), ROOT_TARGET, "<I", 0x10), "RT_RCDATA is not a directory"),
    (patched(tiny_pe(resources=ONLY_RELEASE), ROOT_IDS, "<H", 0xFFFF), "outside the file's sections"),
], ids=["empty", "text", "PE header past the end", "unknown optional header", "no resource directory",
        "resources outside every section", "too many sections", "cut short", "no RT_RCDATA", "another id",
        "3 bytes", "8 bytes", "two languages", "a directory that points at itself", "a type that is data",
        "more entries than the section holds"])
def test_read_release_refuses_what_is_no_release_number(exe, message):
    for read in (release_number.read_release, lambda data: release_number.with_release(data, 1)):
        with pytest.raises(ValueError, match=re.escape(message)):
            read(exe)


# -- signing ---------------------------------------------------------------------

GOLDEN_VALUES = {"exever": "0123456789abcdef0123456789abcdef", "exeurl": "https://update.example.net/x.exe",
                 "loginweb": "https://www.example.net/login.html", "exesha256": "ab" * 32, "exesize": "12345",
                 "release": "7"}


GOLDEN_ADDRESS = "https://update.example.net/updates/quellstone/Kestrune/version.txt"


def test_the_signed_text_is_the_golden_vector():
    values = dict(GOLDEN_VALUES, offweb="", signature="not signed itself")
    assert manifest_signing.signed_text(values, GOLDEN_ADDRESS) == (
        b"Tarnwick signed manifest 2\naddress=https://update.example.net/updates/quellstone/Kestrune/version.txt\n"
        b"exever=0123456789abcdef0123456789abcdef\n"
        b"exeurl=https://update.example.net/x.exe\nloginweb=https://www.example.net/login.html\n"
        b"offweb=\nchaweb=\ncusweb=\nbbsweb=\nnoticeweb=\n"
        b"exesha256=abababababababababababababababababababababababababababababababab\nexesize=12345\nrelease=7\n")


def test_a_signature_is_raw_r_s_and_verifies_only_under_its_key_over_its_text():
    key, other = ec.generate_private_key(ec.SECP256R1()), ec.generate_private_key(ec.SECP256R1())
    text = manifest_signing.signed_text(GOLDEN_VALUES, GOLDEN_ADDRESS)
    signature = manifest_signing.sign(text, key)
    raw = base64.b64decode(signature, validate=True)
    assert len(signature) == 88 and len(raw) == 64
    # r then s, big-endian: what the client turns back into a signature.
    key.public_key().verify(encode_dss_signature(int.from_bytes(raw[:32], "big"), int.from_bytes(raw[32:], "big")),
                            text, ec.ECDSA(hashes.SHA256()))
    assert manifest_signing.verify(text, signature, [other.public_key(), key.public_key()])
    assert not manifest_signing.verify(text, signature, [other.public_key()])
    assert not manifest_signing.verify(text.replace(b"release=7", b"release=8"), signature, [key.public_key()])
    assert not manifest_signing.verify(text, signature.rstrip("="), [key.public_key()])
    # The same values at another manifest's address are another text.
    assert not manifest_signing.verify_manifest(
        dict(GOLDEN_VALUES, signature=signature), [key.public_key()],
        GOLDEN_ADDRESS.replace("/Kestrune/", "/KestruneBeta/"))
    assert manifest_signing.verify_manifest(dict(GOLDEN_VALUES, signature=signature), [key.public_key()],
                                            GOLDEN_ADDRESS)
    for address in (GOLDEN_ADDRESS + "?rand=1", GOLDEN_ADDRESS + "\nexever=x"):
        with pytest.raises(ValueError, match="no manifest address"):
            manifest_signing.signed_text(GOLDEN_VALUES, address)


@pytest.mark.parametrize("damage, message", [
    (edit_manifest(rb"login\.html", b"phish.html"), "signature does not verify"),
    (edit_manifest(rb"chaweb=", b"chaweb=https://www.example.net/pay.html"), "signature does not verify"),
    (edit_manifest(rb"release=1", b"release=2"), "signature does not verify"),
    (edit_manifest(rb"exesize=(\d+)", lambda m: b"exesize=" + str(int(m[1]) + 1).encode()),
     "signature does not verify"),
    (edit_manifest(rb"signature=(.)", lambda m: b"signature=" + (b"B" if m[1] == b"A" else b"A")),
     "signature does not verify"),
    (edit_manifest(rb"signature=.*\r\n", b""), "has no signature"),
], ids=["link", "link added", "release", "size", "signature", "signature gone"])
def test_check_with_public_keys_refuses_a_manifest_changed_after_signing(release, damage, message):
    exe, settings, tree, (key, public) = release
    publish_release.publish(exe, Settings.read(settings), tree, key)
    damage(tree)
    done = run_tool("check", str(tree), "--settings", str(settings), "--public-key", str(public))
    assert done.returncode == 1
    assert message in done.stderr, done.stderr


def test_check_takes_a_signature_by_any_key_given_and_no_other(release, tmp_path):
    exe, settings, tree, (key, public) = release
    publish_release.publish(exe, Settings.read(settings), tree, key)
    _, other = make_pair(tmp_path, "other")
    done = run_tool("check", str(tree), "--settings", str(settings), "--public-key", str(other))
    assert done.returncode == 1 and "signature does not verify" in done.stderr, done.stderr
    assert run_tool("check", str(tree), "--settings", str(settings), "--public-key", str(other),
                    "--public-key", str(public)).returncode == 0


def test_the_signature_is_for_the_manifest_address_of_the_settings(release, tmp_path):
    """A tree signed for one origin is not that release on another: the
    client there fetches another address, which the signature does not name."""
    exe, settings, tree, (key, public) = release
    publish_release.publish(exe, Settings.read(settings), tree, key)
    values = publish_release.read_manifest(tree / MANIFEST)
    assert manifest_signing.verify_manifest(values, [manifest_signing.read_key_file(public, private=False)],
                                            f"{ORIGIN}/{MANIFEST}")
    staging = write_settings(tmp_path / "staging.ini", origin="https://staging.example.net",
                             loginweb="https://www.example.net/login.html", offweb="https://www.example.net/",
                             noticeweb=f"{ORIGIN}/notice.html")
    done = run_tool("check", str(tree), "--settings", str(staging), "--public-key", str(public))
    assert done.returncode == 1
    assert "signature does not verify" in done.stderr and "https://staging.example.net/" in done.stderr, done.stderr
    # Without settings there is no address to check the signature for.
    done = run_tool("check", str(tree), "--public-key", str(public))
    assert done.returncode == 1 and "needs the settings" in done.stderr, done.stderr


@pytest.mark.parametrize("before, number, message", [
    (None, 1, None),
    ("no release", 1, None),
    (5, 6, None),
    (5, 5, "release number 5 is not above 5"),
    (5, 4, "release number 4 is not above 5"),
    (2**32 - 1, 2**32 - 1, "is not above 4294967295"),
], ids=["first", "over a manifest without a release", "next", "same", "lower", "the last there is"])
def test_publish_takes_only_a_release_above_the_trees(release, before, number, message):
    exe, settings, tree, (key, _) = release
    if before == "no release":
        (tree / MANIFEST).parent.mkdir(parents=True)
        (tree / MANIFEST).write_bytes(publish_release.manifest_text(exever="0" * 32).encode("ascii"))
    elif before is not None:
        exe.write_bytes(fake_client(build=b"earlier", release=before))
        publish_release.publish(exe, Settings.read(settings), tree, key)
    manifest = (tree / MANIFEST).read_bytes() if before is not None else None
    exe.write_bytes(fake_client(build=b"this one", release=number))

    if message is None:
        assert publish_release.publish(exe, Settings.read(settings), tree, key)["release"] == str(number)
    else:
        with pytest.raises(PublishError, match=message):
            publish_release.publish(exe, Settings.read(settings), tree, key)
        assert (tree / MANIFEST).read_bytes() == manifest


# -- keys -------------------------------------------------------------------------

def test_make_key_writes_a_private_key_for_its_owner_only_and_never_overwrites(tmp_path):
    private, public = tmp_path / "publisher-key.pem", tmp_path / "publisher-key.pub.pem"
    done = run_tool("make-key", "--out", str(private))
    assert done.returncode == 0, done.stderr
    assert private.stat().st_mode & 0o777 == 0o600
    key = serialization.load_pem_private_key(private.read_bytes(), password=None)
    assert isinstance(key.curve, ec.SECP256R1)
    assert public.read_bytes() == key.public_key().public_bytes(
        serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo)

    before = private.read_bytes(), public.read_bytes()
    done = run_tool("make-key", "--out", str(private))
    assert done.returncode == 1 and "already exists" in done.stderr
    assert (private.read_bytes(), public.read_bytes()) == before
    # A public key alone is not replaced either, nor given a new private half.
    lone = tmp_path / "lone.pem"
    (tmp_path / "lone.pub.pem").write_bytes(before[1])
    assert run_tool("make-key", "--out", str(lone)).returncode == 1 and not lone.exists()


@pytest.mark.parametrize("pem, message", [
    (ec.generate_private_key(ec.SECP384R1()).private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()),
     "not a P-256 key (secp384r1)"),
    (ec.generate_private_key(ec.SECP256R1()).public_key().public_bytes(
        serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo), "not an unencrypted private"),
    (b"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "not an unencrypted private"),
], ids=["P-384", "a public key", "garbage"])
def test_publish_refuses_a_key_that_is_not_a_p256_private_key(release, pem, message):
    exe, settings, tree, (key, _) = release
    key.chmod(0o600)
    key.write_bytes(pem)
    done = run_tool("publish", "--exe", str(exe), "--settings", str(settings), "--out", str(tree), "--key", str(key))
    assert done.returncode == 1 and message in done.stderr, done.stderr
    assert not tree.exists()


def test_the_key_header_holds_each_keys_x_and_y(tmp_path):
    header, build = tmp_path / "generated" / "PublisherKeyList.h", tmp_path / "build"
    assert make_publisher_keys.main(["--header", str(header), "--throwaway", str(build)]) == 0
    key = serialization.load_pem_private_key((build / "publisher-key.pem").read_bytes(), password=None)
    numbers = key.public_key().public_numbers()
    point = numbers.x.to_bytes(32, "big") + numbers.y.to_bytes(32, "big")
    text = header.read_text()
    assert "kPublisherKeyCount = 1;" in text
    assert "    {{" + ", ".join(f"0x{b:02x}" for b in point) + "}},\n" in text

    # Configure runs again: the same pair, the header left alone.
    inode = header.stat().st_ino
    assert make_publisher_keys.main(["--header", str(header), "--throwaway", str(build)]) == 0
    assert header.stat().st_ino == inode and header.read_text() == text
    assert make_publisher_keys.main(["--header", str(header)]) == 0
    assert "kPublisherKeyCount = 0;" in header.read_text() and "kPublisherKeys = {};" in header.read_text()
    assert make_publisher_keys.main(["--header", str(header), str(build / "publisher-key.pem")]) == 1
