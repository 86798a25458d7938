"""What a server can make the client write, under Wine: an executable's
download stops at the signed size (no length and no end, a length of 8 GB,
the size announced with more behind it), a download slower than 2 KiB/s over
a minute fails, and a manifest that is endless or unpacks past 64 KiB is a
failed fetch. After each, the installed client is as it was, no file in the
data folder or the browser's cache is over the bound, and the player is told
where a failed update tells the player (a failed manifest fetch is silent:
the earlier copy decides). Every server here stops by itself after a bounded
amount of data."""

import hashlib
import os
import re
import signal
import time
from pathlib import Path

import pytest

from harness import NEW_EXE_NAME, leave_after_update_failure, started_processes
from update_server import FILLER, MANIFEST_PATH

INSTALLED = r"C:\Games\Strathvane\Tarnwick.exe"
TRACES = "-all,trace+process,trace+msgbox"
MANIFEST_BOUND = 64 * 1024
# What the endless servers send at most beyond the file, far over any bound
# of the client's: one that stops short of it has been let go by the client.
SERVER_BOUND = 32 * 1024 * 1024


def one_character_off(text: str) -> str:
    return text[:-1] + ("0" if text[-1] != "0" else "1")


def browser_cache(client) -> Path:
    return client.prefix.to_unix(client.prefix.folders["USERPROFILE"] + r"\AppData\Local\Microsoft\Windows\INetCache")


def files_over(bound: int, *folders: Path) -> list[tuple[str, int]]:
    # The cache's own index grows with the pages the stand-ins load; it
    # holds no answer.
    return [(str(path), path.stat().st_size) for folder in folders if folder.is_dir()
            for path in folder.rglob("*")
            if path.is_file() and path.name.lower() != "index.dat" and path.stat().st_size > bound]


def support_log(client) -> list[str]:
    return (client.data_folder / "support.log").read_text().splitlines()


def served_whole_bound(client, path: str) -> bool:
    """Whether the server had to stop the body itself (the client never let go)."""
    return any(entry.get("bound_reached") for entry in client.server.requests(path, settle=30))


@pytest.mark.parametrize("case", ["no length, no end", "a length of 8 GB", "the size, with more behind it",
                                  "a byte every 20 s"])
def test_a_download_past_the_signed_size_or_too_slow_fails_and_leaves_nothing(client, controls, case):
    old = client.build_bytes(-1, b"an older build of the client")
    installed = client.place(INSTALLED, old)
    client.publish(noticeweb="/notice.html")
    exe_path = client.published_exe_path
    size = len(client.exe_bytes)
    if case == "no length, no end":
        # The signed file itself, and then more: still more than the size.
        client.server.set_fault(exe_path, "endless", after=size + SERVER_BOUND)
        said = rf"download: more bytes than the size, more than {size} bytes, {size + 1} of unknown bytes"
    elif case == "a length of 8 GB":
        # Read as 32 bits, 8 GB was 0: no length.
        client.server.set_fault(exe_path, "endless", length=8 * 2**30, after=size + SERVER_BOUND)
        said = (rf"download: answer refused, its length {8 * 2**30} is not the signed size {size}, "
                rf"0 of {8 * 2**30} bytes")
    elif case == "the size, with more behind it":
        # Filler only: what the client takes of it is not the release.
        client.server.put(exe_path, b"")
        client.server.set_fault(exe_path, "endless", length=size, after=size + SERVER_BOUND)
        said = r"download: digest [0-9a-f]{32} differs from [0-9a-f]{32}, file deleted"
    else:
        client.server.set_fault(exe_path, "slow", chunk=1, delay=20, after=10)
        said = r"download: too slow, 0 bytes/s over the last 60 s, \d of \d+ bytes"
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    first = client.start(INSTALLED)
    leave_after_update_failure(first)
    client.wait_for_clients_to_end()

    assert installed.read_bytes() == old
    assert not any("StartTempPathFile" in line for _, line in started_processes(first.output()))
    assert not (client.data_folder / NEW_EXE_NAME).exists()
    assert files_over(size, client.data_folder, browser_cache(client)) == []
    log = support_log(client)
    assert len([line for line in log if re.search(said, line)]) == 1, log
    if case != "a byte every 20 s":
        assert not served_whole_bound(client, exe_path), "the client read on past the size"


def a_megabyte_of_comments() -> bytes:
    return FILLER * (1024 * 1024 // len(FILLER))


@pytest.mark.parametrize("case", ["endless", "compressed, unpacking past the bound"])
def test_a_manifest_past_the_bound_is_a_failed_fetch_and_leaves_nothing(client, case):
    client.place(INSTALLED)
    earlier = client.signed_manifest(exever=client.digest, loginweb="http://127.0.0.1/earlier")
    client.data_folder.mkdir(parents=True, exist_ok=True)
    client.version_txt.write_bytes(earlier)
    # Another version: taken, it would offer an update.
    served = client.signed_manifest(exever=one_character_off(client.digest))
    if case == "endless":
        client.server.put(MANIFEST_PATH, served, "text/plain")
        client.server.set_fault(MANIFEST_PATH, "endless", after=SERVER_BOUND)
    else:
        body = served + a_megabyte_of_comments()
        client.server.put(MANIFEST_PATH, body, "text/plain")
        client.server.set_fault(MANIFEST_PATH, "gzip")

    process = client.start(INSTALLED)
    assert client.close_login_windows(wait=60.0) == 1, "the client did not come up at the login"
    client.finish(process)

    assert client.version_txt.read_bytes() == earlier
    assert not client.progress_movie.exists()
    assert files_over(MANIFEST_BOUND, client.data_folder, browser_cache(client)) == []
    assert list(client.data_folder.glob("version.txt?*")) == []
    [request] = client.manifest_requests()
    if case == "endless":
        assert not served_whole_bound(client, MANIFEST_PATH), "the client read on past the bound"
    else:
        assert request.get("encoded") == "gzip"
        assert request["bytes_sent"] < MANIFEST_BOUND
    log = support_log(client)
    failed = [line for line in log if f"failed, more than {MANIFEST_BOUND} bytes; the earlier copy is read" in line]
    assert len(failed) == 1, log


def test_a_download_whose_process_ends_mid_way_leaves_no_file(client, controls):
    """A player who closes the client, or anything that ends its process,
    cancels the download: the file, set to go with its handle until it is
    whole, goes with the process."""
    old = client.build_bytes(-1, b"an older build of the client")
    installed = client.place(INSTALLED, old)
    client.publish(noticeweb="/notice.html")
    client.server.set_fault(client.published_exe_path, "slow", chunk=65536, delay=0.5)
    downloaded = client.data_folder / NEW_EXE_NAME

    first = client.start(INSTALLED)
    deadline = time.monotonic() + 60
    while not (downloaded.exists() and downloaded.stat().st_size > 0) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert downloaded.exists(), "the download did not begin"
    os.kill(first.pid, signal.SIGKILL)
    first.popen.wait(30)
    # The Wine server closes the ended process's handles on its own time.
    deadline = time.monotonic() + 10
    while downloaded.exists() and time.monotonic() < deadline:
        time.sleep(0.1)

    assert not downloaded.exists()
    assert installed.read_bytes() == old
