"""The demo's login step, and the start of a login the end-to-end tests share.

    from demo_login import show_login
    show_login(client, standins, r"C:\\Games\\Strathvane\\Tarnwick.exe", out_dir)

`client` is a tests/e2e/harness.Client whose prefix has the stand-in
controls registered (standins/standin.py register()), `standins` a running
standins/standin.StandinServer. The step starts the client with the current
version on the server, so the login appears; it saves a screenshot of the
desktop, of the login window over it, then makes the stand-in page navigate
to app://loadgame/<address>, shows the navigation cancelled, the login
window gone and the game window opened with that address (the stand-in
player shows it), and saves the screen and the game window. The client is
left running in the game; the caller ends it. Run alone:

    python3 tools/demo_login.py OUT_DIR     (see main)
"""

from __future__ import annotations

import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
for folder in (ROOT / "tests" / "e2e", ROOT / "standins", ROOT / "tools"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))

import screen  # noqa: E402
import standin  # noqa: E402
from harness import LOGIN_WINDOW_TITLE, Client, WineProcess  # noqa: E402

LOGIN_SIZE = (800, 588)
LOGIN_PAGE_PATH = "/login.html"
DEMO_GAME_ADDRESS = "http://127.0.0.1/game/Main.swf?server=1"
DESKTOP_COLOUR = (40, 160, 90)
GAME_TITLE = "Strathvane"
CLEANER_TITLE = "Cache Cleaning Tool"
CLIENT_PROGRAM = "tarnwick.exe"  # the X class of the client's windows
# What the game window asks of its movie; the stand-in answers these.
GAME_FUNCTIONS = {"SetSoundOn": "<undefined/>", "SetSoundOff": "<undefined/>", "PopSetPanel": "<undefined/>",
                  "GetUserData": "<undefined/>", "SetIsDesktop": "<undefined/>"}


@dataclass
class RunningLogin:
    process: WineProcess
    browser: object  # standin.Control
    flash: object
    window: int  # the background's X window
    geometry: screen.Geometry
    page_url: str


def start_login(client: Client, standins, exe_win: str, timeout: float = 60.0,
                debug: str | None = None) -> RunningLogin:
    """Places nothing: `exe_win` must be placed already. Serves the current
    version (so the login, not an update, follows the check), starts the
    client driven by `standins` (with Wine's WINEDEBUG set to `debug`, when
    given), completes the login page in the stand-in browser and waits for
    the 800 x 588 login window to be on the screen."""
    page_url = client.server.url(LOGIN_PAGE_PATH)
    client.publish(loginweb=LOGIN_PAGE_PATH)
    client.env = standins.env()
    if debug is not None:
        client.env["WINEDEBUG"] = debug
    process = client.start(exe_win)
    browser = standins.wait_control("browser", timeout=timeout)
    flash = standins.wait_control("flash", timeout=timeout)
    # Driven, the page completes only when told; about:blank completes alone.
    _complete_page(browser, page_url, timeout)
    window = screen.wait_for_window(LOGIN_WINDOW_TITLE, timeout=timeout, size=LOGIN_SIZE)
    return RunningLogin(process, browser, flash, window, screen.window_geometry(window), page_url)


def _complete_page(browser, page_url: str, timeout: float) -> None:
    """Completes the login page once the client has navigated to it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pending = browser.state().get("pending") or []
        if any(p.get("url") == page_url for p in pending):
            browser.complete(url=page_url)
            return
        time.sleep(0.2)
    raise AssertionError(f"the client never navigated to the login page {page_url}")


def show_login(client: Client, standins, exe_win: str, out_dir: Path,
               game_address: str = DEMO_GAME_ADDRESS, timeout: float = 60.0,
               desktop_colour: tuple[int, int, int] | None = DESKTOP_COLOUR) -> dict:
    """The demo step. Returns what it saw: the screenshots' paths, whether
    the app: navigation was cancelled and the client's exit code. The client
    runs on the X display itself (no Wine virtual desktop), so its windows
    are X windows that xdotool finds; the desktop is painted
    `desktop_colour` (None: left as it is) so that the window's transparent
    corners show."""
    out_dir = Path(out_dir)
    if desktop_colour is not None:
        screen.set_desktop_colour(desktop_colour)
    shots = {"desktop": screen.save(screen.screenshot(), out_dir / "login-0-desktop.png")}
    standins.on_hello("flash", lambda control: control.publish_all(GAME_FUNCTIONS))
    login = start_login(client, standins, exe_win, timeout)
    # A moment for the page's first paint after it was moved into place.
    time.sleep(1.0)
    full = screen.screenshot()
    shots["screen"] = screen.save(full, out_dir / "login-1-screen.png")
    shots["window"] = screen.save(screen.crop(full, login.geometry), out_dir / "login-2-window.png")

    reply = login.browser.navigate("app://loadgame/" + game_address)
    wait_until(lambda: not screen.find_windows(LOGIN_WINDOW_TITLE), timeout, "the login window to end")
    # The game window takes the address: its player is the next stand-in.
    flash = standins.wait_control("flash", timeout=timeout)
    flash.wait_call("LoadMovie", predicate=lambda e: game_address in e["args"])
    flash.flashcall(standin.invoke_request("SetTitleText", GAME_TITLE))
    game = screen.wait_for_window(GAME_TITLE, timeout=timeout)
    time.sleep(2.0)
    full = screen.screenshot()
    shots["game"] = screen.save(full, out_dir / "login-3-game-screen.png")
    shots["game-window"] = screen.save(screen.crop(full, screen.window_geometry(game)),
                                       out_dir / "login-4-game-window.png")
    print(f"login: app://loadgame/ navigation cancelled={reply.get('cancelled')}, the login window "
          f"ended and the game window opened with {game_address}; screenshots in {out_dir}")
    return {"shots": shots, "cancelled": reply.get("cancelled"), "process": login.process, "game": game}


def show_game_menus(game: int, out_dir: Path, timeout: float = 60.0) -> dict:
    """The game window's Settings menu open below its button, then the
    cache cleaner its "Clear Cache" item opens, with "yes" typed so that the
    start button is enabled; the cleaner is closed again (Escape) without a
    clean-up. Needs Wine to frame the windows itself (the X11 driver's
    Managed = "N"), so that the click lands on the client's own title bar.
    Returns the screenshots' paths."""
    out_dir = Path(out_dir)
    shots = {}
    box = screen.window_geometry(game)
    # The Settings button spans (w - 205, 4) to (w - 161, 23) in the window.
    screen.click(box.x + box.width - 183, box.y + 13)
    menu = wait_until(lambda: screen.popup_menus(CLIENT_PROGRAM), timeout, "the Settings menu")[0]
    time.sleep(0.5)
    menu_box = screen.window_geometry(menu)
    # The right end of the title bar with the menu hanging from it.
    left = min(menu_box.x, box.x + box.width - 215) - 30
    around = screen.Geometry(left, box.y, box.x + box.width - left, menu_box.y + menu_box.height + 30 - box.y)
    shots["settings"] = screen.save(screen.crop(screen.screenshot(), around), out_dir / "game-1-settings-menu.png")
    # Refresh, Clear Cache, (separator), Flash Settings.
    screen.choose_menu_item(CLIENT_PROGRAM, 1, count=3, timeout=timeout)
    cleaner = screen.wait_for_window(CLEANER_TITLE, timeout=timeout)
    # The start-up balloon is topmost; the cleaner is pictured once it has
    # gone (at most 30 s after it showed).
    wait_until(lambda: not screen.popup_menus("explorer.exe"), timeout, "the tray balloon to go")
    # The focus starts on the first check box; the edit box is two tabs on.
    screen.focus(cleaner)
    screen.keys("Tab", "Tab", "y", "e", "s")
    time.sleep(1.0)  # the start button follows the text at the next 200 ms tick
    shots["cleaner"] = screen.save(screen.crop(screen.screenshot(), screen.window_geometry(cleaner)),
                                   out_dir / "game-2-cleaner.png")
    screen.focus(cleaner)
    screen.keys("Escape")
    wait_until(lambda: not screen.find_windows(CLEANER_TITLE), timeout, "the cleaner to close")
    print(f"game: the Settings menu opened the cache cleaner, closed again without a clean-up; "
          f"screenshots in {out_dir}")
    return shots


def wait_until(condition, timeout: float, what: str):
    """The condition's first true value, polled until timeout."""
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.2)
    return value


def main(argv: list[str]) -> int:
    """Runs the step alone: python3 tools/demo_login.py OUT_DIR, in a started
    Wine environment (tools/wine-env.sh) with TARNWICK_BUILD set to the
    windows-x64 build configured for TARNWICK_TEST_PORT."""
    import os
    import tempfile

    import standin
    from harness import WinePrefix
    from update_server import UpdateServer

    if len(argv) != 2:
        print("usage: demo_login.py OUT_DIR")
        return 2
    build = Path(os.environ["TARNWICK_BUILD"])
    port = int(os.environ.get("TARNWICK_TEST_PORT", "28721"))
    work = Path(tempfile.mkdtemp(prefix="tarnwick-demo-login."))
    server = UpdateServer(port=port, log_path=work / "requests.jsonl")
    server.start()
    standin.register(dll_path=str(build / "standins" / "tarnwick_standins.dll"))
    client = Client(WinePrefix(Path(os.environ["WINEPREFIX"])), build, server, work)
    exe = r"C:\Games\Strathvane\Tarnwick.exe"
    try:
        client.place(exe)
        with standin.StandinServer() as standins:
            seen = show_login(client, standins, exe, Path(argv[1]))
        return 0 if seen["cancelled"] else 1
    finally:
        client.clean()
        standin.unregister()
        server.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
