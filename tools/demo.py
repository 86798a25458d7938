"""The demo: the x86_64 client, built for a loopback update server, run under
Wine from C:\\Games\\Strathvane\\, one step after
another. Each step prints what the client did and leaves a screenshot in
out/demo/. Run it through tools/run-demo, which builds the client and starts
the Wine environment (prefix, wineserver, Xvfb) first.

A step is a function taking the Demo; add new ones to STEPS. Every wait is
bounded: a client that does not end, a desktop that does not appear or a
capture that fails ends the demo with a message.

    demo.py BUILD_FOLDER [--out FOLDER] [--port N]"""

from __future__ import annotations

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "tests" / "e2e"), str(ROOT / "tools")]

sys.path.insert(0, str(ROOT / "standins"))

import screen  # noqa: E402
import standin  # noqa: E402
from demo_login import show_game_menus, show_login  # noqa: E402
from harness import LOGIN_WINDOW_TITLE, Client, ProcessTimeout, WinePrefix  # noqa: E402
from publish_release import exe_path  # noqa: E402
from release_number import read_release  # noqa: E402
from update_server import MANIFEST_PATH, UpdateServer  # noqa: E402

GAMES = r"C:\Games\Strathvane"
GAME_EXE = GAMES + r"\Tarnwick.exe"
DESKTOP_NAME = "Strathvane"
DESKTOP_SIZE = "1024x768"
PAGES = ("login", "notice", "official", "recharge", "service", "forum")

CLIENT_TIMEOUT = 60      # one start of the client, to its end
WINDOW_TIMEOUT = 20      # a window to appear on the X display
CAPTURE_TIMEOUT = 30     # one screenshot
PAINT_TIMEOUT = 15       # the desktop to show more than one colour


class DemoFailed(Exception):
    """A step could not show what it should; the message says why."""


def run(command: list[str], timeout: float, what: str) -> str:
    """Runs a helper program to its end within timeout; its output."""
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        raise DemoFailed(f"{what}: {command[0]} did not end within {timeout} s") from None
    if done.returncode != 0:
        raise DemoFailed(f"{what}: {' '.join(command)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


class Demo:
    """The client harness plus what the demo adds: the virtual desktop, a
    report of each start and screenshots."""

    def __init__(self, build: Path, out: Path, port: int):
        self.build = build
        self.out = out
        self.server = UpdateServer(port=port, log_path=out / "requests.jsonl")
        self.prefix = WinePrefix(Path(os.environ["WINEPREFIX"]))
        self.client: Client | None = None
        self._requests_before = 0

    def __enter__(self) -> "Demo":
        try:
            self.server.start()
        except OSError as error:
            raise DemoFailed(f"cannot listen on 127.0.0.1:{self.server.port} ({error}); "
                             "set TARNWICK_TEST_PORT to a free port") from None
        self.client = Client(self.prefix, self.build, self.server, self.out)
        self.client.clean()
        # The stand-in player and browser take the real controls' place.
        standin.register(dll_path=str(self.build / "standins" / "tarnwick_standins.dll"))
        for page in PAGES:
            self.server.put(f"/pages/{page}.html",
                            f"<!doctype html><title>Strathvane {page}</title><h1>Strathvane: {page} page</h1>\n")
        # A virtual desktop with the shell on shows the Desktop folder's links as icons.
        code, output = self.prefix.run_tool(
            "reg", "add", rf"HKCU\Software\Wine\Explorer\Desktops\{DESKTOP_NAME}",
            "/v", "EnableShell", "/t", "REG_DWORD", "/d", "1", "/f")
        if code != 0:
            raise DemoFailed(f"cannot turn the desktop shell on: {output}")
        # Wine places, sizes and frames windows itself, as Windows does: the
        # game window comes up maximized within its limits with its own title
        # bar rather than as the window manager would have it.
        for value in ("Managed", "Decorated"):
            code, output = self.prefix.run_tool("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", value,
                                                "/t", "REG_SZ", "/d", "N", "/f")
            if code != 0:
                raise DemoFailed(f"cannot set the X11 driver's {value}: {output}")
        return self

    def __exit__(self, *exc) -> None:
        if self.client:
            self.client.clean()
            standin.unregister()
        self.server.stop()

    # the release

    def publish(self, exe: bytes) -> None:
        """Publishes exe with tools/publish-release, links to the demo's
        pages, and serves the tree it writes."""
        links = {key: f"/pages/{page}.html" for key, page in (
            ("loginweb", "login"), ("offweb", "official"), ("chaweb", "recharge"),
            ("cusweb", "service"), ("bbsweb", "forum"), ("noticeweb", "notice"))}
        tree = self.client.publish(exe, **links)
        print(f"--- published with tools/publish-release: {tree} ({hashlib.md5(exe).hexdigest()})")

    # running the client

    def run_client(self, label: str, windows_exe: str) -> None:
        """Starts windows_exe and waits (bounded) until it and every copy of
        the client have ended, closing the login window they open as a
        player would."""
        self._requests_before = len(self.server.requests(settle=0))
        print(f"\n=== {label}: {windows_exe}", flush=True)
        try:
            self.client.finish(self.client.start(windows_exe), CLIENT_TIMEOUT)
            self.client.wait_for_clients_to_end(CLIENT_TIMEOUT)
        except ProcessTimeout as error:
            raise DemoFailed(f"{label}: {error}") from None

    def requests_since_start(self) -> list[dict]:
        return self.server.requests()[self._requests_before:]

    def report(self) -> str:
        """Prints what the last start left behind; returns the path it took
        ("update" when it extracted its progress movie, else "login")."""
        client = self.client
        print(f"--- data folder: {client.data_folder}")
        if client.data_folder.is_dir():
            for path in sorted(client.data_folder.iterdir()):
                print(f"    {path.name} ({path.stat().st_size} bytes)")
        else:
            print("    (missing)")
        print("--- version.txt:")
        if client.version_txt.is_file():
            for line in client.version_txt.read_text(errors="replace").splitlines():
                print(f"    {line}")
        else:
            print("    (missing)")
        print("--- support.log:")
        support_log = client.data_folder / "support.log"
        if support_log.is_file():
            for line in support_log.read_text(encoding="utf-8", errors="replace").splitlines():
                print(f"    {line}")
        else:
            print("    (missing)")
        print("--- desktop shortcut:")
        if client.shortcut.is_file():
            link = client.shortcut_link()
            print(f"    {client.shortcut}\n    target {link.target}\n    working folder {link.working_dir}\n"
                  f"    description {link.description}")
        else:
            print("    (none)")
        print("--- progress movie:")
        taken = "login"
        if client.progress_movie.is_file():
            if client.progress_movie.read_bytes() == client.built_progress_movie:
                print(f"    written: {client.progress_movie} (same bytes as the built movie) -> update path")
                taken = "update"
            else:
                print(f"    written, but differs from the built movie: {client.progress_movie}")
        else:
            print("    not written -> login path")
        print("--- update server requests:")
        for entry in self.requests_since_start():
            query = "?" + entry["query"] if entry["query"] else ""
            print(f"    {entry['method']} {entry['path']}{query} -> {entry['status']}  ({entry['user_agent']})")
        return taken

    # screenshots

    def screenshot(self, label: str) -> Path:
        """The virtual desktop as it looks now, cropped from the root window.
        The desktop lasts while a program runs in it: a short ping keeps it
        up for the picture."""
        path = self.out / f"{label}.png"
        keeper = self.prefix.start(f"{label} desktop", "explorer.exe",
                                   [f"/desktop={DESKTOP_NAME},{DESKTOP_SIZE}", "ping", "-n", "25", "127.0.0.1"],
                                   self.out / f"{label}-desktop.log")
        try:
            window = self.wait_for_window(f"{DESKTOP_NAME} - Wine desktop")
            # The window manager may have placed it partly off the screen,
            # where nothing is drawn; put it in the corner and let it repaint.
            run(["xdotool", "windowmove", window, "0", "0"], 10, "moving the desktop")
            # A desktop that has not painted yet captures as one flat colour:
            # try again for a while before calling the capture failed.
            deadline = time.monotonic() + PAINT_TIMEOUT
            while True:
                time.sleep(1.5)
                x, y, width, height = window_geometry(window)
                path.unlink(missing_ok=True)
                run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", str(path)],
                    CAPTURE_TIMEOUT, f"screenshot {label}")
                if not path.is_file() or path.stat().st_size == 0:
                    raise DemoFailed(f"screenshot {label}: import wrote no picture to {path}")
                if not is_flat(path):
                    break
                if time.monotonic() > deadline:
                    raise DemoFailed(f"screenshot {label}: the desktop was still blank after {PAINT_TIMEOUT} s ({path})")
            print(f"--- screenshot: {path} ({width}x{height})")
            return path
        finally:
            try:
                keeper.wait(40)
            except ProcessTimeout:
                pass  # killed by the harness, which says so

    def wait_for_window(self, name: str) -> str:
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(name)}$"],
                                   capture_output=True, text=True, timeout=10).stdout.split()
            if found:
                return found[0]
            time.sleep(0.3)
        raise DemoFailed(f"no window named {name!r} appeared within {WINDOW_TIMEOUT} s")


def is_flat(path: Path) -> bool:
    """True when the picture is a single colour (nothing drawn)."""
    from PIL import Image
    with Image.open(path) as picture:
        return picture.getcolors(1) is not None


def window_geometry(window: str) -> tuple[int, int, int, int]:
    """x, y, width and height of an X window on the screen."""
    info = run(["xwininfo", "-id", window], 10, "reading the window's geometry")
    values = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                       ("width", "Width"), ("height", "Height")):
        match = re.search(rf"^\s*{label}:\s*(-?\d+)", info, re.M)
        if not match:
            raise DemoFailed(f"xwininfo gave no {label} for window {window}")
        values[key] = int(match.group(1))
    # Only what lies on the screen can be captured.
    root = run(["xwininfo", "-root"], 10, "reading the screen's size")
    screen_w = int(re.search(r"^\s*Width:\s*(\d+)", root, re.M).group(1))
    screen_h = int(re.search(r"^\s*Height:\s*(\d+)", root, re.M).group(1))
    x, y = max(values["x"], 0), max(values["y"], 0)
    width = min(values["x"] + values["width"], screen_w) - x
    height = min(values["y"] + values["height"], screen_h) - y
    if width <= 0 or height <= 0:
        raise DemoFailed(f"window {window} lies off the screen ({values})")
    return x, y, width, height


# -- the steps ------------------------------------------------------------------
# The client runs on the X display itself, so that its windows are X windows
# the screenshots find; the virtual desktop only shows the desktop's icons.

def step_startup_check(demo: Demo) -> None:
    """The server names the running build: the client refreshes its desktop
    shortcut, keeps the manifest and goes on to the login, which the demo
    closes as a player would."""
    demo.client.place(GAME_EXE)
    demo.publish(demo.client.exe_bytes)
    demo.run_client("startup", GAME_EXE)
    expect_path(demo, "login")
    demo.screenshot("startup")


def step_login(demo: Demo) -> None:
    """The login window on the desktop: the translucent picture with the
    stand-in login page on it. The page then navigates to
    app://loadgame/<address>: the client cancels the navigation, the login
    window ends and the game window opens with the stand-in movie. Its
    Settings menu opens the cache cleaner, which is closed again unused."""
    demo.client.place(GAME_EXE)
    demo._requests_before = len(demo.server.requests(settle=0))
    print("\n=== login", flush=True)
    with standin.StandinServer() as standins:
        try:
            seen = show_login(demo.client, standins, GAME_EXE, demo.out)
            show_game_menus(seen["game"], demo.out)
        except (AssertionError, standin.StandinError) as error:
            raise DemoFailed(f"login: {error}") from None
        # The game window is up with the stand-in movie; the demo ends it.
        demo.client.clean()
    demo.client.env = None
    if not seen["cancelled"]:
        raise DemoFailed("the client did not cancel the app://loadgame/ navigation")
    demo.report()


def step_update(demo: Demo) -> None:
    """The server names a later build: the update dialog shows on the
    translucent background and downloads it (slowly, so the picture catches
    it half way), the new build takes over through the relaunch protocol and
    the client comes back up at the login."""
    # A higher release number: the client takes only a release above its own.
    # (Signed again after the change, as every build the demo serves.)
    next_build = demo.client.build_bytes(+1, b"next build\n")
    next_exe_path = exe_path(read_release(next_build))
    demo.server.set_fault(next_exe_path, "slow", chunk=65536, delay=0.25)
    next_digest = hashlib.md5(next_build).hexdigest()
    print(f"\n=== update: the server names a later build, exever {next_digest} "
          f"(the running client is {demo.client.digest})", flush=True)
    installed = demo.client.place(GAME_EXE)
    demo.publish(next_build)
    demo._requests_before = len(demo.server.requests(settle=0))
    demo.client.env = None  # undriven stand-ins: pages complete by themselves
    first = demo.client.start(GAME_EXE)
    window = screen.wait_for_window(LOGIN_WINDOW_TITLE, timeout=WINDOW_TIMEOUT * 3, size=(800, 588))
    time.sleep(3.0)
    full = screen.screenshot()
    screen.save(screen.crop(full, screen.window_geometry(window)), demo.out / "update-1-downloading.png")
    screen.save(full, demo.out / "update-1-screen.png")
    print(f"--- screenshot: {demo.out / 'update-1-downloading.png'}")
    try:
        first.wait(CLIENT_TIMEOUT * 2)
    except ProcessTimeout as error:
        raise DemoFailed(f"update: the old client did not hand over: {error}") from None
    # The new build installs itself and starts the installed client again.
    window = screen.wait_for_window(LOGIN_WINDOW_TITLE, timeout=CLIENT_TIMEOUT, size=(800, 588))
    time.sleep(2.0)
    screen.save(screen.crop(screen.screenshot(), screen.window_geometry(window)),
                demo.out / "update-2-back-at-login.png")
    print(f"--- screenshot: {demo.out / 'update-2-back-at-login.png'}")
    try:
        demo.client.wait_for_clients_to_end(CLIENT_TIMEOUT)
    except ProcessTimeout as error:
        raise DemoFailed(f"update: {error}") from None
    demo.server.set_fault(next_exe_path, None)
    demo.report()
    if hashlib.md5(installed.read_bytes()).hexdigest() != next_digest:
        raise DemoFailed("update: the installed client is not the later build")
    print(f"--- the installed client is now the later build ({next_digest})")


def expect_path(demo: Demo, expected: str) -> None:
    taken = demo.report()
    if not any(e["path"] == MANIFEST_PATH for e in demo.requests_since_start()):
        raise DemoFailed("the client never asked for the manifest (its output is in out/demo/)")
    if taken != expected:
        raise DemoFailed(f"expected the {expected} path, the client took the {taken} path")


STEPS = [step_startup_check, step_login, step_update]


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--out", type=Path, default=ROOT / "out" / "demo")
    parser.add_argument("--port", type=int, default=int(os.environ.get("TARNWICK_TEST_PORT", "28721")))
    args = parser.parse_args(argv)
    if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
        print("demo: no Wine environment; run it through tools/run-demo", file=sys.stderr)
        return 2
    shutil.rmtree(args.out, ignore_errors=True)
    args.out.mkdir(parents=True)
    try:
        with Demo(args.build, args.out, args.port) as demo:
            for step in STEPS:
                step(demo)
    except DemoFailed as error:
        print(f"\n!! demo FAILED: {error}", flush=True)
        return 1
    print(f"\nOutput in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
