"""The support log of the real client under Wine: the lines a start-up
writes in the data folder, and the chain of instances an update leaves
there, each relaunch naming the process that writes next."""

import re

import pytest

from update_server import MANIFEST_PATH

EXE = r"C:\Games\Strathvane\Tarnwick.exe"
EXE_PATH = "/files/Tarnwick.exe"
LINE = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) \[(\d+)\] (.*)")


def log_lines(client) -> list[tuple[int, str]]:
    """(process id, event) of every line of the data folder's log, checking
    each line's form on the way."""
    text = (client.data_folder / "support.log").read_bytes().decode("utf-8")
    assert text.endswith("\r\n")
    lines = []
    for line in text[:-2].split("\r\n"):
        match = LINE.fullmatch(line)
        assert match, f"not a log line: {line!r}"
        lines.append((int(match.group(2)), match.group(3)))
    return lines


def test_a_start_up_writes_its_command_line_manifest_and_decision(client):
    client.place(EXE)
    client.serve_manifest(exever=client.digest.upper(), loginweb=client.server.url("/login.html?session=abc"))

    client.run(EXE)

    lines = log_lines(client)
    assert len({pid for pid, _ in lines}) == 1, lines
    assert [event for _, event in lines] == [
        "start: plain start",
        f"manifest: fetched {client.server.url(MANIFEST_PATH)}",
        f"decision: login, running the manifest's version {client.digest.upper()}",
    ]


def test_a_start_without_a_server_says_why_and_what_it_decided(client):
    client.place(EXE)
    client.server.stop()

    client.run(EXE)

    events = [event for _, event in log_lines(client)]
    assert events[0] == "start: plain start"
    assert re.fullmatch(r"manifest: download of http://127\.0\.0\.1:\d+/\S+/version\.txt failed, no answer, "
                        r"error \d+; "
                        r"the earlier copy is read", events[1]), events[1]
    assert events[2:] == ["decision: login, the manifest names no version"]


def test_an_update_leaves_one_line_per_step_from_each_instance(client, controls):
    client.place(EXE, client.build_bytes(-1, b"an older build of the client"))
    client.server.put(EXE_PATH, client.exe_bytes)
    client.serve_manifest(client.exe_bytes, exeurl=client.server.url(EXE_PATH),
                          noticeweb=client.server.url("/notice.html"))

    client.start(EXE).wait()
    client.wait_for_clients_to_end()

    lines = log_lines(client)
    by_process: dict[int, list[str]] = {}
    for pid, event in lines:
        by_process.setdefault(pid, []).append(event)
    assert len(by_process) == 3, lines
    old, copy, installed = by_process.values()
    # The stand-in player may refuse the progress movie's calls: those are
    # reported, and are not steps.
    old = [event for event in old if not event.startswith("dispatch error")]
    size = len(client.exe_bytes)

    assert old[0] == "start: plain start"
    assert old[2].startswith("decision: update, the manifest names " + client.digest + ", running ")
    assert old[3] == "update lock: taken"
    assert old[4] == f"progress movie: extracted, {len(client.built_progress_movie)} bytes"
    assert old[5] == f"download: start {client.server.url(EXE_PATH)}"  # without its ?rand=
    assert old[6:9] == [f"download: completed, {size} of {size} bytes", f"download: digest matches {client.digest}",
                        f"relaunch StartTempPathFile: started process {list(by_process)[1]}"]

    assert copy[0] == "start: relaunch, verb StartTempPathFile, 3 items"
    assert copy[2] == "decision: install over the path on the command line"
    # The old instance had ended before the copy looked (gone, or still
    # there to be seen ended), or it ended while the copy waited for it.
    assert re.fullmatch(r"install: (no wait, the starting process is gone or cannot be opened|"
                        r"no wait, the instance that handed over has ended|"
                        r"waited \d+ ms for the instance that handed over, which ended)", copy[3]), copy[3]
    assert copy[4:] == ["install: replaced the installed executable, attempt 1",
                        f"relaunch StartNewVersion: started process {list(by_process)[2]}"]

    assert installed[0] == "start: relaunch, verb StartNewVersion, 3 items"
    assert installed[2:] == ["decision: login, relaunched"]
    # No user data, page or query text anywhere.
    assert not any("?" in event or "notice" in event for _, event in lines)
