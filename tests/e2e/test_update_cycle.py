"""The self-update cycle of the real client under Wine: an out-of-date
installed client downloads the new executable from a release tree written by
tools/publish-release and served by the loopback update server, hands over to it (StartTempPathFile), the new copy installs itself
over the old one and starts it (StartNewVersion); and every way the download
can go wrong leaves the installed client as it was, with the player told."""

import hashlib
import sys
from pathlib import Path

import pytest

from harness import PUBLISHED_EXE_PATH, press, relaunch_command_line, started_processes, wait_for_box

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing"))
import standin  # noqa: E402

INSTALLED = r"C:\Games\Strathvane\Tarnwick.exe"
EXE_PATH = PUBLISHED_EXE_PATH


@pytest.fixture
def controls(client):
    """The stand-in player and browser, with the player's ProgID, so the
    client finds a player and builds its dialog without asking."""
    standin.register(flash=True, browser=True, progid=True)
    yield
    standin.unregister(flash=True, browser=True)


def an_older_build(client) -> bytes:
    # Bytes after the image do not change what runs, only the digest.
    return client.exe_bytes + b"an older build of the client"


def serve_update(client) -> None:
    client.publish(noticeweb="/notice.html")


@pytest.mark.parametrize("length", ["announced", "not announced"])
def test_an_outdated_client_updates_itself_and_comes_back_current(client, controls, length):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    serve_update(client)
    if length == "not announced":
        # Ended by closing the connection: no 100 % report, the end hands over.
        client.server.set_fault(EXE_PATH, "nolength")

    first = client.start(INSTALLED, trace_processes=True)
    first.wait()
    client.wait_for_clients_to_end()

    assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
    started = started_processes(first.output())
    assert (client.new_exe_win, relaunch_command_line("StartTempPathFile", INSTALLED)) in started
    assert (INSTALLED, relaunch_command_line("StartNewVersion", INSTALLED)) in started
    [download] = client.server.requests(EXE_PATH)
    assert download["query"].startswith("rand=")




@pytest.mark.parametrize("fault", ["server down", "404", "dropped mid-body", "html page", "wrong digest"])
def test_a_failed_update_tells_the_player_and_leaves_the_installed_client_intact(client, controls, fault):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    serve_update(client)
    if fault == "server down":
        client.serve_manifest(exever=client.digest, exeurl="http://127.0.0.1:9/files/Tarnwick.exe")
    elif fault == "404":
        client.server.set_fault(EXE_PATH, "404")
    elif fault == "dropped mid-body":
        # Both the request and its one re-open break off.
        client.server.set_fault(EXE_PATH, "drop", after=100000)
    elif fault == "html page":
        client.server.put(EXE_PATH, b"<html><body>Service unavailable</body></html>", "text/html")
    else:
        client.server.set_fault(EXE_PATH, "wrongdigest")

    first = client.start(INSTALLED, trace_processes=True)
    box = wait_for_box()
    assert box, "the player was not told"
    press(box, "Escape")  # Cancel: the player leaves
    first.wait(30)  # the client ends by itself
    client.wait_for_clients_to_end()

    assert installed.read_bytes() == old
    started = started_processes(first.output())
    assert not any("StartTempPathFile" in line for _, line in started), started
    # A file that is not the announced version is never left to be run.
    downloaded = client.data_folder / "Kestrunequellstone.exe"
    assert not downloaded.exists() or hashlib.md5(downloaded.read_bytes()).hexdigest() != client.digest
    if fault in ("html page", "wrong digest"):
        assert not downloaded.exists()


def test_a_destination_that_cannot_be_written_fails_visibly(client, controls):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    serve_update(client)
    # A folder where the download should go: the file cannot be created.
    (client.data_folder / "Kestrunequellstone.exe").mkdir(parents=True)

    first = client.start(INSTALLED, trace_processes=True)
    box = wait_for_box()
    assert box, "the player was not told"
    press(box, "Escape")
    first.wait(30)
    client.wait_for_clients_to_end()

    assert installed.read_bytes() == old
    assert not any("StartTempPathFile" in line for _, line in started_processes(first.output()))

