"""The game window of the real client under Wine, reached from the login
through the stand-ins: the login page navigates to app://loadgame/<address>
and the game window opens with the stand-in player showing that movie.

These tests need the start-up sequence to run the game window after the
login (RunGameWindow called from the application's start-up); until that is
wired they are skipped."""

import subprocess
import sys
import time
from pathlib import Path

import pytest


ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "testing"))

import standin  # noqa: E402
from demo_login import start_login  # noqa: E402

GAMES = r"C:\Games\Strathvane"
EXE = GAMES + r"\Tarnwick.exe"
TITLE = "Strathvane Test Realm"
CONFIRM_CAPTION = "Confirm to exit game?"

STARTUP = ROOT / "src" / "app" / "TarnwickApp.cpp"
LOGIN_WIRED = STARTUP.is_file() and "RunGameWindow" in STARTUP.read_text(errors="replace")

pytestmark = pytest.mark.skipif(
    not LOGIN_WIRED,
    reason="the start-up sequence does not run the game window after the login yet "
           "(src/app/TarnwickApp.cpp does not call RunGameWindow)")


# Driving these from the X side is not settled yet: with the window
# manager framing the window, a click at the title bar's Close lands in the
# movie, the tray window takes no xdotool click, and F5 typed into the game
# window did not reach it (tried on a wired build). The client's side of
# each is covered by the integration tests of the game window.
NOT_YET_DRIVEN = pytest.mark.xfail(reason="the X-side driving of this path does not work yet", strict=False)


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    if check and result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)}: {result.stderr}")
    return result.stdout.strip()


def wait_for(condition, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")


def find_window(name, timeout=20.0):
    def search():
        found = xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return found.split()[0] if found else None
    return wait_for(search, timeout, f"a window named {name!r}")


def window_gone(name):
    return not xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False)


@pytest.fixture(scope="module")
def registered(wine_prefix, build_dir):
    standin.register(dll_path=str(build_dir / "testing" / "tarnwick_standins.dll"))
    yield
    standin.unregister()


@pytest.fixture
def standins(registered):
    with standin.StandinServer() as server:
        yield server


class Game:
    """A client taken from the login into the game window."""

    def __init__(self, client, server, process, flash):
        self.client = client
        self.server = server
        self.process = process
        self.flash = flash

    @property
    def movie(self):
        return self.client.server.url("/game/Main.swf")

    def window(self):
        return find_window(TITLE)

    def geometry(self):
        output = xdotool("getwindowgeometry", "--shell", self.window())
        values = dict(line.split("=", 1) for line in output.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click_title_button(self, from_right):
        x, y, width, _ = self.geometry()
        xdotool("mousemove", "--sync", str(x + width - from_right), str(y + 10))
        xdotool("click", "1")

    def answer(self, caption, key):
        box = find_window(caption)
        xdotool("windowactivate", "--sync", box, check=False)
        xdotool("key", "--window", box, key)


@pytest.fixture
def game(client, standins):
    client.place(EXE)
    standins.on_hello("flash", lambda c: c.publish_all({
        "getUnfinishedInfo": standin.string_reply("Your quest is unfinished.\\nLeave anyway?"),
        "SetSoundOn": "<undefined/>", "SetSoundOff": "<undefined/>", "PopSetPanel": "<undefined/>",
        "GetUserData": "<undefined/>", "SetIsDesktop": "<undefined/>",
    }))
    login = start_login(client, standins, EXE)
    movie = client.server.url("/game/Main.swf")
    login.browser.navigate("app://loadgame/" + movie)
    # The login's support movie was the first player; the game's comes next.
    flash = standins.wait_control("flash", timeout=60)
    flash.wait_call("LoadMovie", predicate=lambda e: movie in e["args"])
    flash.flashcall(standin.invoke_request("SetTitleText", TITLE))
    yield Game(client, standins, login.process, flash)
    # Tests that leave the game running end it here.
    client.clean()


def test_login_opens_the_game_window_with_the_movie(game):
    state = game.flash.state()
    assert state["movie"] == game.movie
    assert state["variables"].get("$AllowScriptAccess") == "*"
    assert state["properties"].get("BGColor") == "000000"
    # The size limits hold only where Wine places windows itself
    # (Managed=N); the integration tests check them.
    x, y, width, height = game.geometry()
    assert width >= 1004 and height >= 630


@NOT_YET_DRIVEN
def test_close_button_asks_the_movie_and_no_keeps_the_game(game):
    game.click_title_button(from_right=17)
    game.flash.wait_call("CallFunction", predicate=lambda e: "getUnfinishedInfo" in e["args"][0])
    game.answer(CONFIRM_CAPTION, "n")
    wait_for(lambda: window_gone(CONFIRM_CAPTION), what="the confirmation to close")
    assert game.process.returncode is None
    game.window()

    game.click_title_button(from_right=17)
    game.answer(CONFIRM_CAPTION, "y")
    game.process.wait()
    game.client.wait_for_clients_to_end()


@NOT_YET_DRIVEN
def test_tray_menu_close_ends_without_a_question(game):
    tray = find_window("Wine System Tray")
    xdotool("mousemove", "--window", tray, "8", "8")
    xdotool("click", "3")
    wait_for(lambda: xdotool("search", "--onlyvisible", "--class", "#32768", check=False), what="the tray menu")
    # The last item is Close.
    xdotool("key", "Up", "Return")
    game.process.wait()
    game.client.wait_for_clients_to_end()
    assert not [e for e in game.flash.calls("CallFunction") if "getUnfinishedInfo" in e["args"][0]]


@NOT_YET_DRIVEN
def test_tray_icon_left_click_toggles_the_window(game):
    tray = find_window("Wine System Tray")
    for visible in (False, True):
        xdotool("mousemove", "--window", tray, "8", "8")
        xdotool("click", "1")
        if visible:
            find_window(TITLE)
        else:
            wait_for(lambda: window_gone(TITLE), what="the game window to hide")


def test_f9_hides_and_shows_while_another_window_has_the_focus(game, wine_prefix):
    # Wine delivers the hot key only while a window of the prefix has the X
    # focus: the tray window is one.
    tray = find_window("Wine System Tray")
    xdotool("windowactivate", "--sync", tray, check=False)
    xdotool("key", "F9")
    wait_for(lambda: window_gone(TITLE), what="F9 to hide the game window")
    xdotool("windowactivate", "--sync", tray, check=False)
    xdotool("key", "F9")
    find_window(TITLE)


@NOT_YET_DRIVEN
def test_f5_asks_and_relaunches_with_refresh(game):
    window = game.window()
    xdotool("windowactivate", "--sync", window, check=False)
    xdotool("key", "F5")
    game.flash.wait_call("CallFunction", predicate=lambda e: "getUnfinishedInfo" in e["args"][0])
    game.answer(CONFIRM_CAPTION, "y")
    game.process.wait()
    # The new instance ("Norvale1.0 refresh") starts over with the check.
    wait_for(lambda: len(game.client.manifest_requests()) >= 2, what="the relaunched client's check")
    assert game.client.clean(), "no relaunched client was running"


def test_add_user_data_gets_a_freshly_probed_report(game):
    for _ in range(2):
        game.flash.fscommand("AddUserData", "")
    reports = [e["args"][0] for e in game.flash.calls("CallFunction") if "GetUserData" in e["args"][0]]
    assert len(reports) == 2
    for request in reports:
        assert request.startswith('<invoke name="GetUserData" returntype="xml"><arguments><string>')
        body = request.split("<string>", 1)[1]
        assert "NoteBook|" in body and "|Memory|" in body and "|CPU|" in body
