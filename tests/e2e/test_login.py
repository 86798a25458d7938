"""The login window of the real client under Wine, with the stand-in page and
player registered in the prefix and driven from here: the picture-shaped
window over the desktop, the page's app://loadgame/ navigation ending the
login (and only the login page's own), the browser's feature controls and
pop-ups, and keys typed into the page reaching it."""

import sys
import time
from pathlib import Path

import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "standins"))

import screen  # noqa: E402
import standin  # noqa: E402
from demo_login import start_login  # noqa: E402
from harness import BOX_TITLE, LOGIN_WINDOW_TITLE, answer, box_texts, visible_windows, wait_for_box  # noqa: E402

EXE = r"C:\Games\Strathvane\Tarnwick.exe"

# Layout rectangles 0 to 6 (strip slots and the page): what the login
# dialog's own controls cover, where the picture does not show through.
CONTROL_RECTS = [(298, 117, 366, 142), (374, 117, 442, 142), (585, 117, 653, 142), (660, 117, 728, 142),
                 (718, 103, 734, 118), (738, 103, 754, 118), (272, 153, 756, 513)]
PAGE = CONTROL_RECTS[6]

DESKTOP = (40, 160, 90)

VK_TAB, VK_RETURN, VK_BACK, VK_LEFT, VK_DOWN = 0x09, 0x0D, 0x08, 0x25, 0x28


def close_enough(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def panel_probes(picture: Image.Image):
    """Points on a grid where the picture is fully opaque and no control of
    the dialog lies: there the screen must show the picture itself."""
    points = []
    for y in range(4, picture.height, 23):
        for x in range(4, picture.width, 23):
            inside = any(l - 2 <= x < r + 2 and t - 2 <= y < b + 2 for l, t, r, b in CONTROL_RECTS)
            if not inside and picture.getpixel((x, y))[3] == 255:
                points.append((x, y))
    return points


def test_login_window_shows_the_picture_with_transparent_corners(client, standins, build_dir, tmp_path):
    client.place(EXE)
    # A colour that neither the picture nor an opaque black corner has.
    screen.set_desktop_colour(DESKTOP)
    desktop = screen.screenshot()
    assert desktop.getpixel((0, 0)) == DESKTOP
    login = start_login(client, standins, EXE)
    g = login.geometry
    assert (g.width, g.height) == (800, 588)

    picture = Image.open(build_dir / "generated" / "login" / "LoginBackground.png").convert("RGBA")
    assert picture.getpixel((0, 0))[3] == 0 and picture.getpixel((799, 587))[3] == 0
    probes = panel_probes(picture)
    assert len(probes) > 200
    corners = [(1, 1), (798, 1), (1, 586), (798, 586)]
    assert all(desktop.getpixel((g.x + x, g.y + y)) == DESKTOP for x, y in corners)

    # Bounded wait for the first paints after the window was mapped.
    deadline = time.monotonic() + 15
    while True:
        shot = screen.screenshot()
        window = screen.crop(shot, g)
        corner_bad = [c for c in corners
                      if not close_enough(window.getpixel(c), desktop.getpixel((g.x + c[0], g.y + c[1])), 0)]
        panel_bad = [p for p in probes if not close_enough(window.getpixel(p), picture.getpixel(p)[:3])]
        page_header = window.getpixel((PAGE[0] + 40, PAGE[1] + 8))
        if (not corner_bad and len(panel_bad) <= len(probes) // 50 and page_header == standin.PAGE_BLUE) \
                or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    window.save(tmp_path / "login-window.png")

    assert not corner_bad, f"corners not showing the desktop: {corner_bad} (see {tmp_path})"
    assert len(panel_bad) <= len(probes) // 50, f"{len(panel_bad)} of {len(probes)} panel points differ"
    # The stand-in page, revealed on its rectangle.
    assert page_header == standin.PAGE_BLUE

    client.finish(login.process)


def test_loadgame_navigation_is_cancelled_and_ends_the_login(client, standins):
    client.place(EXE)
    login = start_login(client, standins, EXE)

    reply = login.browser.navigate("app://loadgame/http://127.0.0.1/game/Main.swf?server=1")

    assert reply["cancelled"] is True
    assert reply["pending"] is False
    deadline = time.monotonic() + 60
    while screen.find_windows(LOGIN_WINDOW_TITLE) and time.monotonic() < deadline:
        time.sleep(0.2)
    assert screen.find_windows(LOGIN_WINDOW_TITLE) == [], \
        f"the login stayed; its log: {client.support_events(login.browser.pid)}"
    # The game window takes the address on (its own tests follow it there).
    game_player = standins.wait_control("flash", timeout=30)
    game_player.wait_call("LoadMovie", predicate=lambda e: "Main.swf" in e["args"][1])
    client.clean()


RELAUNCH_FAILED = "The game client could not start a new copy of itself. Please start it again from its shortcut."


def test_a_reload_whose_executable_has_gone_says_so_and_the_login_stays(client, standins):
    client.place(EXE)
    login = start_login(client, standins, EXE, debug="-all,trace+msgbox")
    client.prefix.to_unix(EXE).unlink()

    # Answered once the box is gone: the navigation's event waits for it.
    navigation = login.browser.send("navigate", url="app://reloadme", frame=0)
    box = wait_for_box(timeout=60)
    assert box, "the player was not told"
    assert box_texts(login.process.output()) == [RELAUNCH_FAILED]
    answer(box, "Return")
    deadline = time.monotonic() + 30
    while visible_windows(BOX_TITLE) and time.monotonic() < deadline:
        time.sleep(0.2)
    assert navigation.wait(30)["cancelled"] is True

    assert login.process.returncode is None
    assert screen.find_windows(LOGIN_WINDOW_TITLE)
    assert "relaunch ReStart: could not start" in (client.data_folder / "support.log").read_text()
    client.clean()



def test_only_the_login_page_itself_ends_the_login(client, standins):
    """A frame's app: navigation, and a game address that is no web address,
    are cancelled and leave the login open with a log line each; the page
    itself then still ends it."""
    client.place(EXE)
    login = start_login(client, standins, EXE)
    browser = login.browser
    pid = login.browser.pid
    ad = browser.frame("http://ads.example.test/banner.html")["frame"]
    refused = [
        ("app://loadgame/http://127.0.0.1/evil/Main.swf", ad, "it came from a frame"),
        ("app://reloadme", ad, "it came from a frame"),
        (r"app://loadgame/\\evil.example.test\share\Main.swf", 0,
         "the game address is not an http or https address"),
        ("app://loadgame/file:///C:/evil/Main.swf", 0, "the game address is not an http or https address"),
    ]
    for url, frame, reason in refused:
        before = client.support_events(pid)
        reply = browser.navigate(url, frame=frame)
        assert reply["cancelled"] is True, url
        assert reply["pending"] is False, url
        verb = "reloadme" if "reloadme" in url else "loadgame"
        assert client.support_events(pid)[len(before):] == [f"login: app: {verb} ignored, {reason}"], url
        # No secret of the address reaches the log.
        assert "evil" not in "\n".join(client.support_events(pid))
    time.sleep(1.0)
    assert screen.find_windows(LOGIN_WINDOW_TITLE) != []
    assert login.process.returncode is None

    reply = browser.navigate("app://loadgame/http://127.0.0.1/game/Main.swf?server=1")
    assert reply["cancelled"] is True
    game_player = standins.wait_control("flash", timeout=30)
    game_player.wait_call("LoadMovie", predicate=lambda e: "Main.swf" in e["args"][1])
    assert screen.find_windows(LOGIN_WINDOW_TITLE) == []
    client.clean()


HARDENED = [standin.FEATURE_ZONE_ELEVATION, standin.FEATURE_RESTRICT_ACTIVEXINSTALL,
            standin.FEATURE_RESTRICT_FILEDOWNLOAD, standin.FEATURE_WINDOW_RESTRICTIONS]


def test_the_browser_is_hardened_before_it_is_created_and_opens_no_pop_up(client, standins):
    """Read inside the client's process while its first browser is being
    created: the four feature controls are on. A page's pop-ups are
    cancelled."""
    at_creation = {}
    standins.on_hello("browser", lambda control: at_creation.setdefault(control.instance,
                                                                           control.features(HARDENED)))
    client.place(EXE)
    login = start_login(client, standins, EXE)

    assert at_creation.get(1) == {feature: standin.S_OK for feature in HARDENED}
    # Still on, and an unrelated control the client never sets stays as Wine has it.
    assert login.browser.features(HARDENED + [standin.FEATURE_SECURITYBAND]) == {
        **{feature: standin.S_OK for feature in HARDENED}, standin.FEATURE_SECURITYBAND: standin.S_FALSE}

    for version, url in [(3, "file:///C:/Windows/notepad.exe"), (3, "javascript:alert(1)"), (2, "")]:
        reply = login.browser.new_window(url, version=version)
        assert reply["cancelled"] is True, (version, url)
        assert reply["sinks"] and all(hr == standin.S_OK for hr in reply["sinks"])
    time.sleep(0.5)
    assert login.process.returncode is None
    client.finish(login.process)


def test_keys_typed_into_the_page_arrive_there(client, standins):
    client.place(EXE)
    login = start_login(client, standins, EXE)
    browser = login.browser
    # Like a real page's window: no keys asked of the dialog, so they can
    # only arrive through the active object's TranslateAccelerator.
    assert browser.command("keys", want=False)["want"] is False
    since = browser.next_seq()

    g = login.geometry
    screen.activate(login.window)
    screen.click(g.x + (PAGE[0] + PAGE[2]) // 2, g.y + (PAGE[1] + PAGE[3]) // 2)
    browser.wait_call("WM_LBUTTONDOWN", iface="window", since=since)
    screen.keys("Tab", "BackSpace", "Left", "Down", "Return")

    expected = [VK_TAB, VK_BACK, VK_LEFT, VK_DOWN, VK_RETURN]
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        arrived = [int(e["args"][0]) for e in browser.calls("WM_KEYDOWN", iface="window", since=since)]
        if arrived == expected:
            break
        time.sleep(0.2)
    assert arrived == expected
    taken = [e for e in browser.calls("TranslateAccelerator", iface="IOleInPlaceActiveObject", since=since)
             if e["hr"] == standin.S_OK]
    assert [int(e["args"][1]) for e in taken] == expected
    # Enter went to the page and closed nothing.
    time.sleep(0.5)
    assert login.process.returncode is None

    client.finish(login.process)


def drag(start: tuple[int, int], offset: tuple[int, int]) -> None:
    """Presses at `start`, moves in small steps with pauses and releases
    `offset` away: Wine's move loop follows only a pointer that travels."""
    screen._run("xdotool", "mousemove", "--sync", str(start[0]), str(start[1]))
    time.sleep(0.2)
    screen._run("xdotool", "mousedown", "1")
    time.sleep(0.3)
    steps = 8
    for i in range(1, steps + 1):
        x = start[0] + offset[0] * i // steps
        y = start[1] + offset[1] * i // steps
        screen._run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.1)
    time.sleep(0.3)
    screen._run("xdotool", "mouseup", "1")
    time.sleep(0.5)


def test_a_press_drags_the_window_only_on_the_picture(client, standins):
    client.place(EXE)
    login = start_login(client, standins, EXE)
    g = login.geometry

    # A transparent corner: the press falls through to the desktop.
    drag((g.x + 2, g.y + 2), (60, 40))
    still = screen.window_geometry(login.window)
    assert (still.x, still.y) == (g.x, g.y)

    # The panel left of the page, opaque and no control: the window follows.
    drag((g.x + 120, g.y + 300), (60, 40))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        moved = screen.window_geometry(login.window)
        if (moved.x, moved.y) != (g.x, g.y):
            break
        time.sleep(0.2)
    assert (moved.x - g.x, moved.y - g.y) == (60, 40)
    assert login.process.returncode is None

    client.finish(login.process)
