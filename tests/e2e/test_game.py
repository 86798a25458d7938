"""The game window of the real client under Wine, reached from the login
through the stand-ins: the login page navigates to app://loadgame/<address>
and the game window opens with the stand-in player showing that movie.

Wine places and frames the windows of these tests itself (the X11 driver's
Managed and Decorated set to "N" for this module), as Windows does: the
title bar the player clicks is the client's own, not the window manager's.
The windows are then unmanaged X windows: they take the keyboard focus from
`xdotool windowfocus` (the window manager's activation does not reach them).

The tray: openbox has no notification area, so Wine shows its own "Wine
System Tray" window holding the icon; clicks on it reach the client's tray
callback. The tests move that window to the bottom right of the screen, so
that the start-up balloon next to the icon does not cover the title bar."""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "standins"))

import screen  # noqa: E402
import standin  # noqa: E402
from demo_login import GAME_FUNCTIONS, start_login  # noqa: E402
from harness import BOX_TITLE, box_texts, process_command_line, visible_windows, wait_for_box  # noqa: E402

GAMES = r"C:\Games\Strathvane"
EXE = GAMES + r"\Tarnwick.exe"
TITLE = "Strathvane Test Realm"
CONFIRM_CAPTION = "Confirm to exit game?"
CLEANER_CAPTION = "Cache Cleaning Tool"
TRAY = "Wine System Tray"
PROGRAM = "tarnwick.exe"  # the X class of the client's windows
X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"

# The title bar as the client lays it out (window coordinates).
TITLE_HEIGHT = 28
INNER_FRAME = (125, 104, 41)
TEXT_TOP, TEXT_BOTTOM = 7, 22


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
        found = xdotool("search", "--onlyvisible", "--name", f"^{re.escape(name)}$", check=False)
        return found.split()[0] if found else None
    return wait_for(search, timeout, f"a window named {name!r}")


def window_gone(name):
    return not xdotool("search", "--onlyvisible", "--name", f"^{re.escape(name)}$", check=False)


def geometry(window):
    return screen.window_geometry(int(window))


def focus_and_press(window, *keys):
    screen.focus(int(window))
    xdotool("key", "--delay", "80", *keys)


def click(x, y, button="1"):
    xdotool("mousemove", "--sync", str(x), str(y))
    time.sleep(0.2)
    xdotool("click", button)


def display_size():
    width, height = xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def appdata(client):
    return client.prefix.to_unix(client.prefix.folders["APPDATA"])


@pytest.fixture(scope="module", autouse=True)
def wine_frames_windows(wine_prefix):
    """Managed = "N" and Decorated = "N" for the clients this module starts
    (Wine reads them when a program starts); the earlier values come back
    afterwards, so that other tests see the prefix as it was."""
    saved = {}
    for name in ("Managed", "Decorated"):
        code, output = wine_prefix.run_tool("reg", "query", X11_DRIVER_KEY, "/v", name)
        match = re.search(rf"^\s*{name}\s+REG_SZ\s+(.*?)\s*$", output, re.M) if code == 0 else None
        saved[name] = match.group(1) if match else None
        code, output = wine_prefix.run_tool("reg", "add", X11_DRIVER_KEY, "/v", name, "/t", "REG_SZ", "/d", "N",
                                            "/f")
        assert code == 0, f"cannot set the X11 driver's {name}: {output}"
    yield
    for name, value in saved.items():
        if value is None:
            wine_prefix.run_tool("reg", "delete", X11_DRIVER_KEY, "/v", name, "/f")
        else:
            wine_prefix.run_tool("reg", "add", X11_DRIVER_KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f")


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
        return geometry(self.window())

    def click_title_bar(self, window_x, window_y):
        """A click at a point of the title bar, in window coordinates."""
        box = self.geometry()
        click(box.x + window_x, box.y + window_y)

    def click_close(self):
        self.click_title_bar(self.geometry().width - 17, 10)

    def click_settings(self):
        # Settings spans (w - 205, 4) to (w - 161, 23).
        self.click_title_bar(self.geometry().width - 183, 13)

    def answer(self, caption, key):
        focus_and_press(find_window(caption), key)

    def confirmations(self):
        return [e for e in self.flash.calls("CallFunction") if "getUnfinishedInfo" in e["args"][0]]


def place_tray():
    """Moves Wine's tray window below the game window, bottom right (where
    Windows keeps its notification area); returns the window."""
    tray = find_window(TRAY)
    width, height = display_size()
    xdotool("windowmove", "--sync", tray, str(width - 200), str(height - 48), check=False)
    return tray


def click_tray_icon(tray, button="1"):
    """A click on the icon, the tray window's first cell. The window is the
    window manager's: relative to it, since its framed position is not what
    `xdotool getwindowgeometry` reports."""
    xdotool("mousemove", "--sync", "--window", tray, "8", "8")
    time.sleep(0.2)
    xdotool("click", button)


@pytest.fixture
def game(client, standins):
    client.place(EXE)
    standins.on_hello("flash", lambda c: c.publish_all({
        **GAME_FUNCTIONS,
        "getUnfinishedInfo": standin.string_reply("Your quest is unfinished.\\nLeave anyway?"),
    }))
    # Wine traces the text of every message box the client shows.
    login = start_login(client, standins, EXE, debug="-all,trace+msgbox")
    movie = client.server.url("/game/Main.swf")
    login.browser.navigate("app://loadgame/" + movie)
    # The login's support movie was the first player; the game's comes next.
    flash = standins.wait_control("flash", timeout=60)
    flash.wait_call("LoadMovie", predicate=lambda e: movie in e["args"])
    flash.flashcall(standin.invoke_request("SetTitleText", TITLE))
    find_window(TITLE)
    yield Game(client, standins, login.process, flash)
    # Tests that leave the game running end it here.
    client.clean()


def test_login_opens_the_game_window_maximized_within_its_limits(game):
    state = game.flash.state()
    assert state["movie"] == game.movie
    assert state["variables"].get("$AllowScriptAccess") == "*"
    assert state["properties"].get("BGColor") == "000000"
    width, height = display_size()
    box = game.geometry()
    # At most 1500 x 900, centred; a smaller screen side is filled.
    if width > 1500:
        assert (box.x, box.width) == ((width - 1500) // 2, 1500)
    else:
        assert box.x <= 0 and box.x + box.width >= width
    if height > 900:
        assert (box.y, box.height) == ((height - 900) // 2, 900)
    else:
        assert box.y <= 0 and box.y + box.height >= height


def xrandr(*args, check=True):
    result = subprocess.run(["xrandr", *args], capture_output=True, text=True, timeout=30)
    if check and result.returncode != 0:
        raise AssertionError(f"xrandr {' '.join(args)}: {result.stderr}")
    return result.stdout


def wine_screen(wine_prefix, build_dir):
    """The primary monitor as Wine's programs see it: (width, height) and
    the work area (left, top, right, bottom)."""
    code, output = wine_prefix.run_tool(str(build_dir / "print_screen_area.exe"))
    values = [int(v) for v in output.split()] if code == 0 else []
    assert len(values) == 6, f"print_screen_area: {output!r}"
    return tuple(values[:2]), tuple(values[2:])


@contextlib.contextmanager
def screen_resized(wine_prefix, build_dir, width, height):
    """The test run's own Xvfb at width x height (a RandR mode of its own)
    until the block ends; yields Wine's work area once Wine has seen the new
    size. The earlier mode comes back, and the added one goes, afterwards."""
    if not os.environ.get("TARNWICK_OWN_XVFB"):
        pytest.skip("the display is not the test run's own Xvfb (tools/wine-env.sh): its size is not ours "
                    "to change")
    # A second X server would not do: the prefix's programs see the monitors
    # that its desktop process found on its own display.
    state = xrandr("--query")
    output = re.search(r"^(\S+) connected", state, re.M).group(1)
    earlier = re.search(r"^\s+(\S+)\s+[\d.]+\*", state, re.M).group(1)
    earlier_size = tuple(int(v) for v in re.search(r"current (\d+) x (\d+)", state).groups())
    mode = f"tarnwick-{width}x{height}"
    # Xvfb takes any timings: only the size matters.
    xrandr("--newmode", mode, "49.00", str(width), str(width + 48), str(width + 144), str(width + 288),
           str(height), str(height + 3), str(height + 13), str(height + 24), check=False)
    try:
        xrandr("--addmode", output, mode)
        xrandr("--output", output, "--mode", mode)
        size, work = wait_for(lambda: (seen := wine_screen(wine_prefix, build_dir))[0] == (width, height) and seen,
                              timeout=30, what=f"Wine to see a {width} x {height} screen")
        yield work
    finally:
        xrandr("--output", output, "--mode", earlier, check=False)
        xrandr("--delmode", output, mode, check=False)
        xrandr("--rmmode", mode, check=False)
        wait_for(lambda: wine_screen(wine_prefix, build_dir)[0] == earlier_size, timeout=30,
                 what="Wine to see the earlier screen size again")


@pytest.fixture
def small_screen(wine_prefix, build_dir):
    """1024 x 600, the screen of a small netbook: lower than the game
    window's smallest size of 1004 x 630."""
    with screen_resized(wine_prefix, build_dir, 1024, 600) as work:
        yield work


def test_on_a_screen_lower_than_the_smallest_size_the_window_fits_it(small_screen, game):
    left, top, right, bottom = small_screen
    # Maximized: the work area filled, the sizing frame as far outside it at
    # the bottom as at the top, so the title bar and the movie's bottom edge
    # are both on the screen.
    box = game.geometry()
    assert box.x <= left and box.x + box.width >= right and box.y <= top, box
    assert box.y + box.height - bottom == top - box.y, box

    # Restored: the smallest size the work area allows, centred in it, all
    # of it on the screen.
    maximized = box
    game.click_title_bar(box.width - 48, 13)
    box = wait_for(lambda: (now := game.geometry()) != maximized and now, what="the window to be restored")
    assert (box.width, box.height) == (1004, bottom - top), box
    assert (box.x, box.y) == (left + (right - left - 1004) // 2, top), box


def settled_title_bar(game, different_from=None, timeout=15.0):
    """The title bar as the screen shows it once the clock's repaint (every
    second) has drawn the same picture twice in a row (and, when given, a
    picture other than `different_from`)."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        box = game.geometry()
        shot = screen.screenshot().crop((box.x, box.y, box.x + box.width, box.y + box.height))
        bar = shot.crop((0, 0, shot.width, TITLE_HEIGHT))
        if last is not None and bar.tobytes() == last.tobytes() and \
                (different_from is None or bar.tobytes() != different_from.tobytes()):
            return box, shot
        last = bar
        time.sleep(1.2)
    raise AssertionError("the title bar did not settle")


def test_title_bar_is_drawn_from_the_skin_with_the_title_and_clock(game, build_dir):
    place_tray()
    # Away from the buttons: none of them is drawn hovered.
    box = game.geometry()
    xdotool("mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2))
    skin = Image.open(build_dir / "generated" / "TitleSkin.bmp").convert("RGB")
    # A clock value ahead of any local time stays as the movie set it.
    game.flash.flashcall(standin.invoke_request("SyncDesktopTimer", str(25 * 3600)))
    box, shot = settled_title_bar(game)
    width, height = box.width, box.height
    screen_width = display_size()[0]

    def visible(x):
        """Whether window column x lies on the screen (a maximized window's
        frame may lie outside it)."""
        return 0 <= box.x + x < screen_width

    # Each button at its place, copied unscaled from its normal region
    # (maximized: Restore; sound on). Minimize is 29 wide and Maximize is
    # drawn over its last column.
    buttons = {
        "close": ((width - 34, 0), (84, 35, 33, 26)),
        "restore": ((width - 62, 0), (56, 35, 28, 26)),
        "minimize": ((width - 90, 0), (0, 35, 28, 26)),
        "hide": ((width - 118, 0), (225, 35, 28, 26)),
        "sound on": ((width - 146, 0), (196, 35, 28, 26)),
        "settings": ((width - 205, 4), (120, 39, 44, 19)),
    }
    for name, ((left, top), (sx, sy, sw, sh)) in buttons.items():
        columns = [c for c in range(sw) if visible(left + c)]
        assert len(columns) > sw // 2, name
        for c in columns:
            for r in range(sh):
                assert shot.getpixel((left + c, top + r)) == skin.getpixel((sx + c, sy + r)), \
                    f"{name}: pixel ({c}, {r}) is not the skin's"

    # The background strip, stretched: a column between the clock and the
    # buttons shows the strip's rows top to bottom below the two frame rows.
    strip = [skin.getpixel((9, y)) for y in range(27)]
    middle = width // 2 + 100
    for y in range(2, TITLE_HEIGHT):
        nearest = y * 27 // TITLE_HEIGHT
        assert shot.getpixel((middle, y)) in strip[max(nearest - 1, 0):nearest + 2], f"strip row {y}"
    # The frame: black outside, bronze inside, round the whole window.
    assert shot.getpixel((middle, 0)) == (0, 0, 0)
    assert shot.getpixel((middle, 1)) == INNER_FRAME
    assert shot.getpixel((middle, height - 1)) == (0, 0, 0)
    assert shot.getpixel((middle, height - 2)) == INNER_FRAME
    for x in (0, 1, width - 2, width - 1):
        if visible(x):
            assert shot.getpixel((x, height // 2)) == ((0, 0, 0) if x in (0, width - 1) else INNER_FRAME)

    # The icon at (10, 6); then white text from x = 30: the title, four
    # blanks and the clock.
    assert len({shot.getpixel((10 + i, 6 + j)) for i in range(16) for j in range(16)}) > 3

    def white_columns(picture):
        return [x for x in range(30, width // 2)
                if any(picture.getpixel((x, y)) == (255, 255, 255) for y in range(TEXT_TOP, TEXT_BOTTOM))]

    text = white_columns(shot)
    assert text and text[0] < 40, "no title text at (30, 7)"
    # Another clock value changes the clock alone: the end of the text.
    game.flash.flashcall(standin.invoke_request("SyncDesktopTimer", str(37 * 3600 + 37 * 60 + 37)))
    _, later = settled_title_bar(game, different_from=shot.crop((0, 0, width, TITLE_HEIGHT)))
    changed = [x for x in range(30, width // 2)
               if any(shot.getpixel((x, y)) != later.getpixel((x, y)) for y in range(TEXT_TOP, TEXT_BOTTOM))]
    assert changed, "the clock did not change"
    text_end = max(text[-1], white_columns(later)[-1])
    assert len([x for x in text if x < changed[0]]) > 50, "no title before the clock"
    # (Anti-aliased edges may reach a pixel or two past the white ones.)
    assert changed[-1] <= text_end + 2 and text_end - changed[0] < 100, "the change is not the clock's"


def test_close_button_asks_the_movie_and_no_keeps_the_game(game):
    game.click_close()
    game.flash.wait_call("CallFunction", predicate=lambda e: "getUnfinishedInfo" in e["args"][0])
    game.answer(CONFIRM_CAPTION, "n")
    wait_for(lambda: window_gone(CONFIRM_CAPTION), what="the confirmation to close")
    assert game.process.returncode is None
    game.window()

    game.click_close()
    game.answer(CONFIRM_CAPTION, "y")
    game.process.wait()
    game.client.wait_for_clients_to_end()
    assert len(game.confirmations()) == 2


def test_tray_menu_close_ends_without_a_question(game):
    click_tray_icon(place_tray(), button="3")
    # Refresh, Hide/Unhide (F9), Clear Cache, Flash Settings, Close.
    screen.choose_menu_item(PROGRAM, 4, count=5)
    assert game.process.wait() == 0
    game.client.wait_for_clients_to_end()
    assert not game.confirmations()


def test_tray_icon_left_click_toggles_the_window(game):
    tray = place_tray()
    since = game.flash.next_seq()
    click_tray_icon(tray)
    wait_for(lambda: window_gone(TITLE), what="the game window to hide")
    click_tray_icon(tray)
    find_window(TITLE)
    # Hidden, the movie was muted; shown again, unmuted.
    calls = [e["args"][0] for e in game.flash.calls("CallFunction", since=since)]
    assert [c for c in calls if "SetSound" in c] == [standin.invoke_request("SetSoundOff"),
                                                     standin.invoke_request("SetSoundOn")]


def test_the_tray_icon_comes_back_when_the_taskbar_is_made_anew(game, wine_prefix, build_dir):
    """Wine has no Explorer to restart: restart_taskbar plays it, removing
    the client's icon as a new taskbar has none of before, then sending the
    game window the "TaskbarCreated" message Explorer broadcasts. Wine's
    tray window goes with its last icon and comes back with the next."""
    find_window(TRAY)
    tool = str(build_dir / "restart_taskbar.exe")
    code, output = wine_prefix.run_tool(tool, "drop", TITLE)
    assert code == 0, f"the icon could not be removed: {output}"
    wait_for(lambda: window_gone(TRAY), what="the tray window to go with the icon")
    code, output = wine_prefix.run_tool(tool, "tell", TITLE)
    assert code == 0, f"the game window was not told: {output}"
    # The icon is back, and its clicks reach the game window again.
    tray = find_window(TRAY)
    place_tray()
    click_tray_icon(tray)
    wait_for(lambda: window_gone(TITLE), what="the game window to hide")
    click_tray_icon(tray)
    find_window(TITLE)


def test_f9_hides_and_shows_while_another_window_has_the_focus(game, wine_prefix):
    # Wine delivers the hot key only while a window of the prefix has the X
    # focus: the tray window is one.
    tray = find_window(TRAY)
    xdotool("windowactivate", "--sync", tray, check=False)
    xdotool("key", "F9")
    wait_for(lambda: window_gone(TITLE), what="F9 to hide the game window")
    xdotool("windowactivate", "--sync", tray, check=False)
    xdotool("key", "F9")
    find_window(TITLE)


def test_f5_asks_and_relaunches_with_refresh(game):
    checks_before = len(game.client.manifest_requests())
    focus_and_press(game.window(), "F5")
    game.flash.wait_call("CallFunction", predicate=lambda e: "getUnfinishedInfo" in e["args"][0])
    game.answer(CONFIRM_CAPTION, "y")
    game.process.wait()
    # The new instance ("Norvale1.0 refresh") starts over with the check.
    wait_for(lambda: len(game.client.manifest_requests()) > checks_before, what="the relaunched client's check")
    command_lines = [process_command_line(pid) for pid in game.client.running_clients()]
    assert any(line.startswith("Norvale1.0 refresh ") and EXE in line for line in command_lines), command_lines
    game.client.clean()


def close_box(box):
    """Presses Return on a message box, or clicks its one button (bottom
    middle) when the key went elsewhere, until the box is gone."""
    # Wine can drop a key that arrives before its focus has followed the X focus to the box (harness.answer); Windows focuses a new box as it is made.
    for _ in range(3):
        focus_and_press(box, "Return")
        if wait_for_gone(box):
            return
        frame = geometry(box)
        click(frame.x + frame.width // 2, frame.y + frame.height - 22)
        if wait_for_gone(box):
            return
    raise AssertionError("the box stayed up")


def wait_for_gone(box, timeout=3.0):
    deadline = time.monotonic() + timeout
    while box in visible_windows(BOX_TITLE):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


RELAUNCH_FAILED = "The game client could not start a new copy of itself. Please start it again from its shortcut."


@pytest.mark.parametrize("how", ["F5", "ExitGameToLogin"])
def test_a_relaunch_whose_executable_has_gone_says_so_and_the_game_stays(game, how):
    # The file went while the game ran (an uninstall, a virus scanner): no
    # new copy can start, and quitting would leave the player with nothing.
    game.client.prefix.to_unix(EXE).unlink()
    if how == "F5":
        focus_and_press(game.window(), "F5")
        game.answer(CONFIRM_CAPTION, "y")
        verb = "refresh"
    else:
        # Answered once the box is gone: the movie's call waits for it.
        call = game.flash.send("flashcall", request=standin.invoke_request("ExitGameToLogin"))
        verb = "ExitGameToLogin"

    box = wait_for_box(timeout=60)
    assert box, "the player was not told"
    assert box_texts(game.process.output())[-1] == RELAUNCH_FAILED
    close_box(box)
    if how == "ExitGameToLogin":
        call.wait(30)

    assert game.process.returncode is None
    game.window()
    log = (game.client.data_folder / "support.log").read_text()
    assert f"relaunch {verb}: could not start" in log


def test_add_user_data_gets_a_freshly_probed_report(game):
    for _ in range(2):
        game.flash.fscommand("AddUserData", "")
    reports = [e["args"][0] for e in game.flash.calls("CallFunction") if "GetUserData" in e["args"][0]]
    assert len(reports) == 2
    for request in reports:
        assert request.startswith('<invoke name="GetUserData" returntype="xml"><arguments><string>')
        body = request.split("<string>", 1)[1]
        assert "NoteBook|" in body and "|Memory|" in body and "|CPU|" in body


@pytest.fixture
def planted(client):
    """The Flash player's shared objects and the game's folder, which the
    cleaner deletes, and neighbours of both, which it must leave."""
    root = appdata(client)
    files = {
        "flash": root / "Macromedia" / "Flash Player" / "#SharedObjects" / "K3Q9" / "127.0.0.1" / "game.sol",
        "game": root / "Ostrabyte" / "quellstone" / "Kestrune" / "notes.txt",
        "flash settings": root / "Macromedia" / "Flash Player" / "macromedia.com" / "support" / "settings.sol",
        "other game": root / "Ostrabyte" / "emberfall" / "keep.txt",
    }
    for path in files.values():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("planted\n")
    yield files
    shutil.rmtree(root / "Macromedia", ignore_errors=True)


def open_cleaner(game):
    game.click_settings()
    # Refresh, Clear Cache, Flash Settings.
    screen.choose_menu_item(PROGRAM, 1, count=3)
    return find_window(CLEANER_CAPTION)


def test_settings_menu_opens_the_cleaner_and_cancel_deletes_nothing(game, planted):
    cleaner = open_cleaner(game)
    focus_and_press(cleaner, "Escape")
    wait_for(lambda: window_gone(CLEANER_CAPTION), what="the cleaner to close")
    assert all(path.is_file() for path in planted.values())
    assert game.process.returncode is None
    game.window()


def test_cleaner_after_typing_yes_deletes_the_flash_and_game_folders_only(game, planted):
    cleaner = open_cleaner(game)
    # The focus starts on the first check box; the edit box is two tabs on.
    focus_and_press(cleaner, "Tab", "Tab", "y", "e", "s")
    # The button follows the edit box's text at the next 200 ms tick.
    time.sleep(1.0)
    focus_and_press(cleaner, "Tab", "space")
    wait_for(lambda: not planted["flash"].exists() and not planted["game"].exists(),
             what="the clean-up to delete the planted folders")
    root = appdata(game.client)
    # Both trees whole, and nothing beside them.
    assert not (root / "Macromedia" / "Flash Player" / "#SharedObjects").exists()
    assert not (root / "Ostrabyte" / "quellstone").exists()
    assert planted["flash settings"].is_file() and planted["other game"].is_file()
    # The dialog stays up for another round; the game runs on.
    find_window(CLEANER_CAPTION)
    focus_and_press(cleaner, "Escape")
    wait_for(lambda: window_gone(CLEANER_CAPTION), what="the cleaner to close")
    assert game.process.returncode is None
