"""The release publisher: the tree it writes (layout, the manifest's exact
bytes), and everything it refuses, on publishing and on checking a tree."""

import contextlib
import hashlib
import io
import re
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import publish_release  # noqa: E402
from publish_release import PublishError, Settings  # noqa: E402

ORIGIN = "https://update.example.net"
MANIFEST = "updates/quellstone/Kestrune/version.txt"
EXE = "updates/quellstone/Kestrune/Kestrunequellstone.exe"


def fake_client(origin: str = ORIGIN, build: bytes = b"build 1") -> bytes:
    """Enough of an executable: the header and the built-in update address."""
    return b"MZ" + bytes(62) + (origin + "/updates/quellstone/").encode("utf-16-le") + bytes(8) + build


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


@pytest.fixture
def release(tmp_path):
    exe = tmp_path / "Tarnwick.exe"
    exe.write_bytes(fake_client())
    settings = write_settings(tmp_path / "release.ini", loginweb="https://www.example.net/login.html",
                              offweb="https://www.example.net/", noticeweb="/notice.html")
    return exe, settings, tmp_path / "tree"


def test_publish_writes_the_executable_and_a_manifest_the_client_reads(release):
    exe, settings, tree = release
    done = subprocess.run([str(ROOT / "tools" / "publish-release"), "publish", "--exe", str(exe),
                           "--settings", str(settings), "--out", str(tree)], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr

    assert sorted(str(p.relative_to(tree)) for p in tree.rglob("*") if p.is_file()) == [EXE, MANIFEST]
    assert (tree / EXE).read_bytes() == exe.read_bytes()
    digest = hashlib.md5(exe.read_bytes()).hexdigest()
    # ASCII, CRLF, one [update] section, every key in the client's order,
    # links on the origin resolved, links not given left empty.
    assert (tree / MANIFEST).read_bytes() == (
        "[update]\r\n"
        f"exever={digest}\r\n"
        f"exeurl={ORIGIN}/updates/quellstone/Kestrune/Kestrunequellstone.exe\r\n"
        "loginweb=https://www.example.net/login.html\r\n"
        "offweb=https://www.example.net/\r\n"
        "chaweb=\r\n"
        "cusweb=\r\n"
        "bbsweb=\r\n"
        f"noticeweb={ORIGIN}/notice.html\r\n").encode("ascii")

    assert run_tool("check", str(tree), "--settings", str(settings)).returncode == 0


def test_a_later_release_replaces_both_files(release):
    exe, settings, tree = release
    publish_release.publish(exe, Settings.read(settings), tree)
    exe.write_bytes(fake_client(build=b"build 2"))
    values = publish_release.publish(exe, Settings.read(settings), tree)
    assert values["exever"] == hashlib.md5(fake_client(build=b"build 2")).hexdigest()
    assert publish_release.check_tree(tree)["exever"] == values["exever"]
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
    (edit_manifest(rb"\[update\]", b"[settings]"), "no [update] section"),
    (edit_manifest(rb"\[update\]\r\n", b"[update]\r\nexever=00000000000000000000000000000000\r\n"),
     "already exists"),
    (edit_manifest(rb"login\.html", "l\u00f6gin.html".encode("utf-8")), "not plain ASCII"),
], ids=["executable changed", "executable gone", "manifest gone", "version not a digest",
        "exeurl elsewhere", "no update section", "a second version before it", "not ascii"])
def test_check_refuses_a_tree_whose_manifest_does_not_hold(release, damage, message):
    exe, settings, tree = release
    publish_release.publish(exe, Settings.read(settings), tree)
    damage(tree)
    done = run_tool("check", str(tree))
    assert done.returncode == 1
    assert "refused" in done.stderr and message in done.stderr, done.stderr


def test_check_with_settings_refuses_links_that_changed(release, tmp_path):
    exe, settings, tree = release
    publish_release.publish(exe, Settings.read(settings), tree)
    other = write_settings(tmp_path / "other.ini", loginweb="https://www.example.net/login2.html")
    done = run_tool("check", str(tree), "--settings", str(other))
    assert done.returncode == 1 and "loginweb" in done.stderr, done.stderr


@pytest.mark.parametrize("exe, origin, links, message", [
    (fake_client("http://127.0.0.1:8080"), ORIGIN, {}, "built for another update server (http://127.0.0.1:8080"),
    (b"<html>not a program</html>", ORIGIN, {}, "not a Windows executable"),
    (fake_client(), ORIGIN, {"loginweb": "https://www.example.net/" + "a" * 240}, "at most 259"),
    (fake_client(), ORIGIN, {"bbsweb": "https://www.example.net/f\u00fcrum"}, "only printable ASCII"),
    (fake_client(), ORIGIN, {"offweb": "www.example.net"}, "not an http or https address"),
    (fake_client(), ORIGIN, {"shopweb": "https://shop.example.net/"}, "unknown links"),
    (fake_client(), ORIGIN + "/updates", {}, "scheme and host only"),
], ids=["built for another server", "not an executable", "link too long", "link not ascii",
        "link without scheme", "unknown link", "origin with a path"])
def test_publish_refuses_what_the_client_could_not_use(tmp_path, exe, origin, links, message):
    exe_path = tmp_path / "Tarnwick.exe"
    exe_path.write_bytes(exe)
    settings = write_settings(tmp_path / "release.ini", origin, **links)
    tree = tmp_path / "tree"
    done = run_tool("publish", "--exe", str(exe_path), "--settings", str(settings), "--out", str(tree))
    assert done.returncode == 1
    assert message in done.stderr, done.stderr
    assert not (tree / MANIFEST).exists()


def test_publish_never_leaves_a_manifest_that_names_another_file(release, monkeypatch):
    # The file on disk is not what was meant to be written (a full disk, a
    # concurrent writer): the manifest must not go up.
    exe, settings, tree = release
    real_replace = publish_release._replace

    def short_write(path, data):
        real_replace(path, data[:-1])

    monkeypatch.setattr(publish_release, "_replace", short_write)
    with pytest.raises(PublishError):
        publish_release.publish(exe, Settings.read(settings), tree)
    assert not (tree / MANIFEST).exists()


def test_the_layout_follows_the_client_constants():
    source = (ROOT / "src" / "base" / "ConstantTables.cpp").read_text()
    assert f'm_strPublisher(L"{publish_release.PUBLISHER}")' in source
    assert f'm_strGameCode(L"{publish_release.GAME_CODE}")' in source
    assert f'L"{publish_release.UPDATE_BASE_PATH}"' in source
