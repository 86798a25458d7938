"""The self-update cycle of the real client under Wine: an out-of-date
installed client downloads the new executable from a release tree written by
tools/publish-release and served by the loopback update server, hands over to
it (StartTempPathFile), the new copy installs itself over the old one and
starts it (StartNewVersion); and every way the download
can go wrong leaves the installed client as it was, with the player told."""

import contextlib
import hashlib
import os
import re
import time
from pathlib import Path

import pytest

from harness import (NEW_EXE_NAME, UPDATE_FAILED, answer, box_texts, leave_after_update_failure,
                     run_refused_self_install,
                     relaunch_command_line, started_processes, wait_for_box)
from update_server import MANIFEST_PATH

INSTALLED = r"C:\Games\Strathvane\Tarnwick.exe"


def an_older_build(client) -> bytes:
    # An earlier release number, so the served build is an update; the bytes
    # after the image change the digests, not what runs.
    return client.build_bytes(-1, b"an older build of the client")


def serve_update(client) -> Path:
    return client.publish(noticeweb="/notice.html")


# Wine traces every process start on "process" and the text of every
# message box on "msgbox".
TRACES = "-all,trace+process,trace+msgbox"
UPDATE_IN_PROGRESS = "The game client is being updated. Please wait until the update has finished."


def failed_installs(client) -> list[str]:
    """Why each failed attempt to install the new build over the installed
    one failed, as the copy's support-log lines say."""
    log = client.data_folder / "support.log"
    text = log.read_bytes().decode("utf-8", "replace") if log.exists() else ""
    return [line.split(" failed, ", 1)[1] for line in text.splitlines()
            if " install: attempt " in line and " failed, " in line]


def wait_until(condition, timeout: float, what: str) -> None:
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, f"gave up after {timeout:.0f} s waiting for {what}"
        time.sleep(0.05)


@contextlib.contextmanager
def held_open(client, windows_path: str):
    """Another program keeps the file open for reading and denies writers (as
    a virus scanner may) until the yielded function is called or the block
    ends."""
    ready, release = client.work / "holder-ready", client.work / "holder-release"

    def in_wine(path: Path) -> str:
        return "Z:" + str(path).replace("/", "\\")

    holder = client.prefix.start("hold_file_open", client.build / "hold_file_open.exe",
                                 [windows_path, "read", "--files", in_wine(ready), in_wine(release)],
                                 client.work / "holder.log")
    try:
        wait_until(lambda: ready.exists() or holder.returncode is not None, 30, "the file to be held")
        assert ready.exists(), f"the file could not be held open (exit {holder.returncode})"
        yield lambda: release.touch(exist_ok=True)
    finally:
        release.touch(exist_ok=True)
        assert holder.wait(30) == 0, "the holder did not let go when told"


@pytest.mark.parametrize("length", ["announced", "not announced"])
def test_an_outdated_client_updates_itself_and_comes_back_current(client, controls, length):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    tree = serve_update(client)
    if length == "not announced":
        # Ended by closing the connection: no 100 % report, the end hands over.
        client.server.set_fault(client.published_exe_path, "nolength")

    first = client.start(INSTALLED, trace_processes=True)
    first.wait()
    client.wait_for_clients_to_end()

    assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
    started = started_processes(first.output())
    assert (client.new_exe_win, relaunch_command_line("StartTempPathFile", INSTALLED)) in started
    assert (INSTALLED, relaunch_command_line("StartNewVersion", INSTALLED)) in started
    [download] = client.server.requests(client.published_exe_path)
    assert download["query"].startswith("rand=")
    # The manifest the publisher signed is the one kept.
    assert client.version_txt.read_bytes() == (tree / MANIFEST_PATH.lstrip("/")).read_bytes()




def test_an_installed_client_locked_for_a_moment_is_replaced_by_a_later_attempt(client, controls):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    serve_update(client)
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    with held_open(client, INSTALLED) as let_go:
        first = client.start(INSTALLED)
        # The attempts are a second apart: let go as soon as the second one
        # has failed (the file held for a little over a second of attempts),
        # so the third finds it free with most of a second to spare.
        wait_until(lambda: len(failed_installs(client)) >= 2, 120, "two failed install attempts")
        let_go()
        first.wait()
        assert client.close_login_windows(wait=60.0) == 1, "the new build did not come up at the login"
        client.wait_for_clients_to_end()

    assert len(failed_installs(client)) == 2
    assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
    assert not client.prefix.to_unix(INSTALLED + ".new").exists()
    assert (INSTALLED, relaunch_command_line("StartNewVersion", INSTALLED)) in started_processes(first.output())


@pytest.mark.parametrize("fault", ["installed file held open", "no room for the new file"])
def test_an_install_failing_part_way_leaves_the_installed_client_whole_and_running(client, controls, fault):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    new_file = client.prefix.to_unix(INSTALLED + ".new")
    serve_update(client)
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    with contextlib.ExitStack() as stack:
        if fault == "installed file held open":
            # The new file is written and checked; the rename is refused.
            stack.enter_context(held_open(client, INSTALLED))
            step = "the installed executable could not be replaced"
        else:
            # A folder where the new file goes: it cannot be written.
            new_file.mkdir()
            step = "the new file could not be written"
        first = client.start(INSTALLED)
        # The box comes from the downloaded copy, which names it after itself.
        box = wait_for_box(title=Path(NEW_EXE_NAME).stem, timeout=120)
        assert box, "the player was not told"
        failures = failed_installs(client)
        assert len(failures) == 3 and all(f.startswith(step) for f in failures), failures
        # The attempts came after the installed client that handed over had
        # ended (by the time the copy looked, or while it waited): what
        # holds the file is another program, for good.
        log = (client.data_folder / "support.log").read_text()
        assert re.search(r" install: (no wait, the instance that handed over has ended|"
                         r"waited \d+ ms for the instance that handed over, which ended)$", log, re.M), log
        assert box_texts(first.output()) == [UPDATE_FAILED]
        answer(box, "Return")
        first.wait(30)
        client.wait_for_clients_to_end()
        assert installed.read_bytes() == old
    assert new_file.is_dir() if fault == "no room for the new file" else not new_file.exists()
    started = started_processes(first.output())
    assert not any("StartNewVersion" in line for _, line in started), started

    # The old build starts as before: a manifest naming it leads to the login.
    client.serve_manifest(old)
    again = client.start(INSTALLED)
    assert client.close_login_windows(wait=60.0) == 1, "the installed client did not come up at the login"
    again.wait(30)
    assert installed.read_bytes() == old


def test_two_plain_starts_with_an_update_due_make_one_good_install(client, controls):
    """One update at a time for the user: the second start says so and
    ends (its box goes by itself once the first hands over, so it never
    keeps the installed file in use), and the first installs."""
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    serve_update(client)
    # A download of about half a minute: the second start comes while the
    # first is still updating, however long a loaded machine takes to start
    # it (a second start that arrives after the install sees the new build
    # at the path and goes to the login).
    client.server.set_fault(client.published_exe_path, "slow", chunk=65536, delay=0.8)
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    first = client.start(INSTALLED)
    # Each start's incoming manifest is its own elsewhere; the second starts
    # once the first has its manifest, well before its download ends.
    client.server.wait_for_requests(MANIFEST_PATH, 1, timeout=60)
    second = client.start(INSTALLED)
    assert wait_for_box(timeout=120), "the second start did not say the client is being updated"
    # Left unanswered: it goes by itself.
    first.wait(180)
    second.wait(60)
    assert client.close_login_windows(wait=60.0) == 1, "the new build did not come up at the login"
    client.wait_for_clients_to_end()

    assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
    boxes = box_texts(first.output()) + box_texts(second.output())
    assert boxes == [UPDATE_IN_PROGRESS]
    assert len(client.server.requests(client.published_exe_path)) == 1
    log = (client.data_folder / "support.log").read_text()
    assert log.count("update lock: taken") == 1 and log.count("update lock: held by another start") == 1, log


@pytest.mark.parametrize("fault", ["server down", "404", "dropped mid-body", "dropped mid-body, no length",
                                   "dropped mid-chunk", "html page", "wrong digest"])
def test_a_failed_update_tells_the_player_and_leaves_the_installed_client_intact(client, controls, fault):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    serve_update(client)
    if fault == "server down":
        client.serve_manifest(client.exe_bytes, exeurl="http://127.0.0.1:9/files/Tarnwick.exe")
    elif fault == "404":
        client.server.set_fault(client.published_exe_path, "404")
    elif fault == "dropped mid-body":
        # Both the request and its one re-open break off.
        client.server.set_fault(client.published_exe_path, "drop", after=100000)
    elif fault == "dropped mid-body, no length":
        # Ended by closing the connection early: only the digest can tell.
        client.server.set_fault(client.published_exe_path, "nolength", after=100000)
    elif fault == "dropped mid-chunk":
        client.server.set_fault(client.published_exe_path, "nolength", framing="chunked", after=100000)
    elif fault == "html page":
        client.server.put(client.published_exe_path, b"<html><body>Service unavailable</body></html>", "text/html")
    else:
        client.server.set_fault(client.published_exe_path, "wrongdigest")

    client.env = {**os.environ, "WINEDEBUG": TRACES}
    first = client.start(INSTALLED)
    leave_after_update_failure(first)
    client.wait_for_clients_to_end()

    assert installed.read_bytes() == old
    started = started_processes(first.output())
    assert not any("StartTempPathFile" in line for _, line in started), started
    # A file that is not the announced version is never left to be run.
    downloaded = client.data_folder / "Kestrunequellstone.exe"
    assert not downloaded.exists() or hashlib.md5(downloaded.read_bytes()).hexdigest() != client.digest
    if fault in ("html page", "wrong digest", "dropped mid-body, no length"):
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
    answer(box, "Escape")
    first.wait(30)
    client.wait_for_clients_to_end()

    assert installed.read_bytes() == old
    assert not any("StartTempPathFile" in line for _, line in started_processes(first.output()))


@pytest.mark.parametrize("case", ["other bytes in its place", "no manifest fetched, an earlier one matches"])
def test_a_copy_in_the_data_folder_that_is_not_the_fetched_version_installs_nothing(client, controls, case):
    """The copy the installed client handed over to checks its own file
    against the manifest it fetches itself: whoever can write the data folder
    between the two starts cannot get other bytes installed."""
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    if case == "other bytes in its place":
        serve_update(client)  # the manifest names this build
        swapped = client.exe_bytes + b"swapped in after the download was checked"
        client.place(client.new_exe_win, swapped)
        reason = f"the copy's digest {hashlib.md5(swapped).hexdigest()} differs from the manifest's {client.digest}"
    else:
        client.place(client.new_exe_win)
        # Only the copy an earlier start left names it: nothing to check
        # against, since a file in the data folder is no more trusted than
        # the copy beside it.
        client.version_txt.write_bytes(client.signed_manifest(client.exe_bytes))
        client.server.set_fault(MANIFEST_PATH, "404")
        reason = "no manifest was fetched to check the copy against"
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    copy = run_refused_self_install(client, INSTALLED)

    assert box_texts(copy.output()) == [UPDATE_FAILED]
    assert installed.read_bytes() == old
    assert failed_installs(client) == []
    assert not any("StartNewVersion" in line for _, line in started_processes(copy.output()))
    assert len(client.manifest_requests()) == 1
    log = (client.data_folder / "support.log").read_text()
    assert "decision: no install, " + reason in log, log


def test_retry_after_a_new_release_was_published_downloads_and_checks_the_new_one(client, controls):
    old = an_older_build(client)
    installed = client.place(INSTALLED, old)
    # The release the client first hears of; its download breaks off, the
    # request and its one re-open alike.
    client.publish(exe=client.build_bytes(0, b"a release withdrawn meanwhile"), noticeweb="/notice.html")
    client.server.set_fault(client.published_exe_path, "drop", after=100000, times=2)
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    first = client.start(INSTALLED)
    box = wait_for_box(timeout=150)
    assert box, "the player was not told"
    # A new release at the same address, with its own digest in the manifest.
    serve_update(client)
    answer(box, "Return")  # Retry
    first.wait(90)
    client.wait_for_clients_to_end()

    assert box_texts(first.output()) == [UPDATE_FAILED]
    assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
    assert (INSTALLED, relaunch_command_line("StartNewVersion", INSTALLED)) in started_processes(first.output())
    # The retry asked for the manifest again before it downloaded.
    requests = [r["path"] for r in client.server.requests() if r["path"] in (MANIFEST_PATH, client.published_exe_path)]
    assert requests[:5] == [MANIFEST_PATH, client.published_exe_path, client.published_exe_path, MANIFEST_PATH, client.published_exe_path], requests
