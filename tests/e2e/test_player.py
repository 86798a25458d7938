"""Where the player control or the browser is missing, and a player shipped
beside the client: the real client under Wine with the stand-ins registered,
unregistered or copied as Flash.ocx into the client's folder.

- No player at all: the game window still comes up and asks for a player
  (text 8) instead of showing an empty frame.
- No browser: the login says so and the client ends.
- Flash.ocx beside the client, nothing registered: the support movie, the
  game movie and the progress movie all play in it. A Flash.ocx that is not
  a player is skipped, with a support-log line, and the registered one used."""

import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "standins"))
sys.path.insert(0, str(ROOT / "tools"))

import screen  # noqa: E402
import standin  # noqa: E402
from demo_login import CLIENT_PROGRAM, LOGIN_PAGE_PATH, LOGIN_SIZE, _complete_page  # noqa: E402
from harness import LOGIN_WINDOW_TITLE, answer, press, unescape_debugstr, wait_for_box  # noqa: E402

EXE = r"C:\Games\Strathvane\Tarnwick.exe"
OCX = r"C:\Games\Strathvane\Flash.ocx"
BOX_TRACE = "-all,trace+msgbox"
PLAYER_QUESTION_START = "Unable to determine the version of your ** OR the version is too low."
NO_BROWSER = "The web browser component of Windows could not be started, so the login page cannot be shown."
EXIT_CAPTION = "Confirm to exit game?"


def box_texts(output: str) -> list[str]:
    return [unescape_debugstr(line.split("MSGBOX_OnInit ", 1)[1].strip())
            for line in output.splitlines() if ":msgbox:MSGBOX_OnInit " in line]


def wait_until(condition, timeout: float, what: str):
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        assert time.monotonic() < deadline, f"gave up after {timeout:.0f} s waiting for {what}"
        time.sleep(0.2)
    return value


def client_windows() -> list[int]:
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", CLIENT_PROGRAM],
                           capture_output=True, text=True, timeout=10).stdout.split()
    return [int(w) for w in found]


def support_log(client) -> str:
    log = client.data_folder / "support.log"
    return log.read_text(encoding="utf-8") if log.exists() else ""


@pytest.fixture
def without_player(registered):
    """No player anywhere in the prefix; the stand-in comes back after."""
    standin.unregister(flash=True, browser=False)
    standin.register(flash=False, browser=True, progid=False)
    yield
    standin.register()


@pytest.fixture
def without_browser(registered, build_dir):
    """The browser's class names a server that is not there."""
    standin.register(dll_path=str(build_dir / "standins" / "missing" / "none.dll"), flash=False, browser=True)
    yield
    standin.register()


def start_to_login(client, standins, debug: str | None = None):
    """Starts the placed client with the current version served, completes
    the login page in the stand-in browser, waits for the login window."""
    page_url = client.server.url(LOGIN_PAGE_PATH)
    client.publish(loginweb=LOGIN_PAGE_PATH)
    client.env = standins.env({**os.environ, **({"WINEDEBUG": debug} if debug else {})})
    process = client.start(EXE)
    browser = standins.wait_control("browser", timeout=60)
    _complete_page(browser, page_url, 60)
    screen.wait_for_window(LOGIN_WINDOW_TITLE, timeout=60, size=LOGIN_SIZE)
    return process, browser


def test_without_a_player_the_game_window_comes_up_and_asks_for_one(client, standins, without_player):
    client.place(EXE)
    process, browser = start_to_login(client, standins, debug=BOX_TRACE)
    browser.navigate("app://loadgame/" + client.server.url("/game/Main.swf"))

    box = wait_for_box(60)
    assert box, "no question about the player"
    answered = box_texts(process.output())
    assert len(answered) == 1 and answered[0].startswith(PLAYER_QUESTION_START), answered
    answer(box, "n")

    # The rest of the set-up ran: the window is shown maximized, not left
    # as an empty frame that never appears (its limits are test_game's).
    def game_window():
        return [w for w in client_windows() if screen.window_geometry(w).width >= 1000]
    window = wait_until(game_window, 30, "the game window")[0]
    assert screen.window_geometry(window).height >= 600, screen.window_geometry(window)
    assert all(c.kind != "flash" for c in standins.controls)

    # Closing asks in the client's own words, since no movie answers (the
    # window manager's close comes to the window as the system menu's).
    press(str(window), "alt+F4")
    question = wait_for_box(30, title=EXIT_CAPTION)
    assert question, "closing the game window asked nothing"
    press(question, "y")
    assert process.wait(60) == 0


def test_without_a_browser_the_login_says_why_and_the_client_ends(client, without_browser):
    client.place(EXE)
    client.publish(loginweb=LOGIN_PAGE_PATH)
    client.env = {**os.environ, "WINEDEBUG": BOX_TRACE}
    process = client.start(EXE)

    box = wait_for_box(60)
    assert box, "the client showed no message"
    answer(box, "Return")
    assert process.wait(60) == 0
    assert box_texts(process.output()) == [NO_BROWSER]
    assert "login: the web browser control could not be created" in support_log(client)
    assert not screen.find_windows(LOGIN_WINDOW_TITLE)


@pytest.fixture
def private_player(client, build_dir, without_player):
    """The stand-in DLL beside the client as Flash.ocx, registered nowhere."""
    client.place(EXE)
    client.place(OCX, (build_dir / "standins" / "tarnwick_standins.dll").read_bytes())


def test_a_private_player_plays_the_support_and_the_game_movie(client, standins, private_player):
    _, browser = start_to_login(client, standins)
    support = standins.wait_control("flash", timeout=30)
    support.wait_call("LoadMovie", predicate=lambda e: any("GetUserInfo.swf" in str(a) for a in e["args"]))

    movie = client.server.url("/game/Main.swf")
    browser.navigate("app://loadgame/" + movie)
    game = standins.wait_control("flash", timeout=60)
    game.wait_call("LoadMovie", predicate=lambda e: movie in e["args"])
    assert "private player: in use" in support_log(client)

    client.clean()


def test_a_private_player_plays_the_progress_movie(client, standins, private_player):
    client.publish(exe=client.build_bytes(+1, b"a later build"))
    client.env = standins.env()
    client.start(EXE)

    # The dialog first makes sure a player can be created, then plays its own.
    def progress_movie_loaded(control):
        try:
            control.wait_call("LoadMovie", timeout=5,
                              predicate=lambda e: any("ProgressBar.swf" in str(a) for a in e["args"]))
            return True
        except standin.StandinError:
            return False

    deadline = time.monotonic() + 90
    while True:
        control = standins.wait_control("flash", timeout=max(1.0, deadline - time.monotonic()))
        if progress_movie_loaded(control):
            break
    assert "private player: in use" in support_log(client)
    client.clean()


def test_a_flash_ocx_that_is_no_player_is_skipped_for_the_registered_one(client, standins, build_dir):
    client.place(EXE)
    client.place(OCX, (build_dir / "planted_library.dll").read_bytes())
    process, browser = start_to_login(client, standins)

    # The registered stand-in plays the support movie.
    support = standins.wait_control("flash", timeout=30)
    support.wait_call("LoadMovie")
    assert client.prefix.to_unix(OCX + ".loaded").exists(), "Flash.ocx was never tried"
    lines = [line for line in support_log(client).splitlines() if "private player" in line]
    assert len(lines) == 1 and "skipped, it has no DllGetClassObject" in lines[0], lines
    assert "Strathvane" not in lines[0] and "Flash.ocx" not in lines[0]

    client.close_login_windows(wait=5)
    client.finish(process)
