"""What the real client leaves for support under Wine: a crash report (a
minidump in the data folder's crashes folder) when a fault or an escaped
C++ exception ends it, a hang report when its window thread stops
answering, none while a message box is open, and the start's bounded wait
for the desktop shortcut. The faults and holds come from the triggers only
test builds have (TEST_HOOKS), set in the client's environment."""

import os
import re
import time

import pytest

import screen
from harness import BOX_TITLE, LOGIN_WINDOW_TITLE, answer, visible_windows, wait_for_box
from minidump import Minidump

EXE = r"C:\Games\Strathvane\Tarnwick.exe"
LOGIN_SIZE = (800, 588)
# The close button of the login's strip, from the window's top left.
CLOSE_BUTTON = (746, 110)
REPORT = re.compile(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.\d{3}_(\d+)_(crash|hang)\.dmp")
ACCESS_VIOLATION = 0xC0000005
QUIT_CAPTION = "Quit?"


def reports(client) -> list[str]:
    folder = client.data_folder / "crashes"
    return sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []


def report_lines(client) -> list[str]:
    log = client.data_folder / "support.log"
    text = log.read_bytes().decode("utf-8") if log.exists() else ""
    return re.findall(r"\] ((?:crash|hang) report: .*)\r\n", text)


def wait_for(condition, timeout: float, what: str):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if value := condition():
            return value
        time.sleep(0.3)
    raise AssertionError(f"{what} did not happen within {timeout:.0f} s")


def start_with(client, **hooks: str):
    client.env = {**os.environ, **hooks}
    return client.start(EXE)


def login_window() -> int:
    return screen.wait_for_window(LOGIN_WINDOW_TITLE, timeout=90, size=LOGIN_SIZE)


@pytest.mark.parametrize("crash, exception", [
    ("access-violation", ACCESS_VIOLATION),
    ("escaped-exception", None),
], ids=["unhandled fault", "std::terminate"])
def test_a_crash_leaves_one_report_named_in_the_log_and_five_at_most(client, crash, exception):
    client.place(EXE)
    client.serve_manifest(exever=client.digest)
    folder = client.data_folder / "crashes"
    folder.mkdir(parents=True)
    # Five reports of earlier crashes and a file that is no report.
    older = [f"2026-01-0{day}_10-00-00.000_77_crash.dmp" for day in range(1, 6)]
    for name in older:
        (folder / name).write_bytes(b"MDMP an earlier report")
    (folder / "notes.txt").write_text("not a report")

    process = start_with(client, TARNWICK_TEST_CRASH=crash)
    process.wait(120)

    assert not visible_windows(BOX_TITLE), "a crash asks nothing"
    new = [name for name in reports(client) if name not in older and name != "notes.txt"]
    assert len(new) == 1, reports(client)
    match = REPORT.fullmatch(new[0])
    assert match and match.group(2) == "crash", new
    # The sixth report took the oldest one's place.
    assert reports(client) == sorted(older[1:] + new + ["notes.txt"])
    lines = report_lines(client)
    assert len(lines) == 1 and lines[0].startswith(f"crash report: crashes\\{new[0]}, "), lines

    dump = Minidump((folder / new[0]).read_bytes())
    assert dump.signature == b"MDMP"
    threads = dump.threads()
    if exception is None:
        found = re.fullmatch(r"crash: std::terminate on thread (\d+)", dump.comment())
        assert found, dump.comment()
        assert dump.exception() is None
        failing = int(found.group(1))
    else:
        found = re.fullmatch(r"crash: unhandled exception on thread (\d+) 0x([0-9A-F]{8})", dump.comment())
        assert found, dump.comment()
        failing, code = dump.exception()
        assert code == exception == int(found.group(2), 16)
        assert failing == int(found.group(1))
        assert lines[0].endswith(f"exception 0x{exception:08X}")
    # The writer's own stack Wine leaves out; the failing thread's is there.
    assert threads.get(failing, 0) > 0, threads


def test_a_window_thread_held_20_s_leaves_one_hang_report_and_the_client_goes_on(client, controls):
    client.place(EXE)
    client.serve_manifest(exever=client.digest)

    process = start_with(client, TARNWICK_TEST_HOLD_WINDOW_MS="20000")
    login_window()
    lines = wait_for(lambda: report_lines(client), 120, "a hang report")
    # Once the handler returns, the login answers and closes as ever (the
    # closer's look-up of the window title waits for the held thread).
    assert client.close_login_windows(wait=10.0) == 1
    process.wait(60)

    assert len(lines) == 1 and lines[0].startswith("hang report: crashes\\"), lines
    assert report_lines(client) == lines, "one report for one hang"
    [name] = reports(client)
    assert REPORT.fullmatch(name).group(2) == "hang" and lines[0].startswith(f"hang report: crashes\\{name}, ")
    dump = Minidump((client.data_folder / "crashes" / name).read_bytes())
    assert dump.signature == b"MDMP"
    held = int(re.fullmatch(r"hang: thread (\d+) did not answer for \d+ s", dump.comment()).group(1))
    assert dump.threads().get(held, 0) > 0, "the window thread's stack is in the report"


def test_a_message_box_held_open_is_no_hang(client, controls):
    client.place(EXE)
    client.serve_manifest(exever=client.digest)

    process = start_with(client)
    window = login_window()
    where = screen.window_geometry(window)
    screen.click(where.x + CLOSE_BUTTON[0], where.y + CLOSE_BUTTON[1])
    box = wait_for_box(timeout=60, title=QUIT_CAPTION)
    assert box, "the close button asks first"
    # Twice the time a hang takes to be reported.
    time.sleep(30)
    assert visible_windows(QUIT_CAPTION) == [box]
    answer(box, "Return")  # OK: the player leaves
    process.wait(60)

    assert reports(client) == []
    assert report_lines(client) == []


def test_a_shortcut_worker_held_back_neither_holds_the_login_nor_the_end(client, controls):
    client.place(EXE)
    client.serve_manifest(exever=client.digest)

    # Far longer than any wait below: whatever ends before it did not wait for it.
    process = start_with(client, TARNWICK_TEST_HOLD_SHORTCUT_MS="600000")
    login_window()
    assert not client.shortcut.exists(), "nobody but the held worker writes the shortcut"
    assert client.close_login_windows(wait=10.0) == 1
    process.wait(30)

    assert not client.shortcut.exists()
    log = (client.data_folder / "support.log").read_text(encoding="utf-8")
    assert "shortcut: not written within 5 s; the start goes on without waiting for it" in log
