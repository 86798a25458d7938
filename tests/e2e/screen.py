"""The X display as the end-to-end tests and the demo see it: finding a Wine
window by its title, its place on the screen, screenshots (the root window
cropped to a window: `import -window ID` waits for a click when the window is
gone) and input through xdotool. Every wait has a bound."""

from __future__ import annotations

import io
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

from PIL import Image

COMMAND_TIMEOUT = 20.0


def _run(*command: str) -> str:
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=COMMAND_TIMEOUT).stdout


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int


def find_windows(title: str) -> list[int]:
    """X windows whose name is exactly `title`."""
    return [int(w) for w in _run("xdotool", "search", "--name", f"^{title}$").split()]


def wait_for_window(title: str, timeout: float = 30.0, size: tuple[int, int] | None = None) -> int:
    """The first window named `title` (with that size, when given) that is
    mapped; raises AssertionError after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for window in find_windows(title):
            if "IsViewable" not in _run("xwininfo", "-id", str(window)):
                continue
            geometry = window_geometry(window)
            if size is None or (geometry.width, geometry.height) == size:
                return window
        time.sleep(0.2)
    raise AssertionError(f"no window named {title!r} appeared within {timeout:.0f} s")


def window_geometry(window: int) -> Geometry:
    values = {}
    for line in _run("xdotool", "getwindowgeometry", "--shell", str(window)).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else 0
    return Geometry(values.get("X", 0), values.get("Y", 0), values.get("WIDTH", 0), values.get("HEIGHT", 0))


def set_desktop_colour(rgb: tuple[int, int, int]) -> None:
    """Paints the root window (the desktop under every window) one colour."""
    subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % rgb], stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=COMMAND_TIMEOUT, check=True)


def screenshot() -> Image.Image:
    """The whole screen, as RGB."""
    data = subprocess.run(["import", "-window", "root", "png:-"], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=COMMAND_TIMEOUT).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def crop(image: Image.Image, geometry: Geometry) -> Image.Image:
    """The part of the screen the window covers (only what lies on it)."""
    left, top = max(geometry.x, 0), max(geometry.y, 0)
    right = min(geometry.x + geometry.width, image.width)
    bottom = min(geometry.y + geometry.height, image.height)
    return image.crop((left, top, max(right, left + 1), max(bottom, top + 1)))


def save(image: Image.Image, path: Path) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    image.save(path)
    return path


def activate(window: int) -> None:
    """Gives the window the keyboard focus (needs a window manager)."""
    _run("xdotool", "windowactivate", "--sync", str(window))


def click(x: int, y: int) -> None:
    """A left click at a screen position."""
    _run("xdotool", "mousemove", "--sync", str(x), str(y))
    time.sleep(0.1)
    _run("xdotool", "click", "1")


def keys(*names: str) -> None:
    _run("xdotool", "key", "--delay", "80", *names)


def focus(window: int) -> None:
    """Gives an unmanaged window (Wine's Managed = "N") the keyboard focus
    directly: the window manager's activation does not reach it."""
    _run("xdotool", "windowfocus", "--sync", str(window))


def popup_menus(program: str) -> list[int]:
    """The open popup menus of a Wine program (its X class, as
    "tarnwick.exe"): its visible unnamed windows taller than a tooltip."""
    found = _run("xdotool", "search", "--onlyvisible", "--class", f"^{program}$").split()
    return [int(w) for w in found
            if not _run("xdotool", "getwindowname", w).strip() and window_geometry(int(w)).height > 40]


def menu_item_rows(window: int) -> list[int]:
    """Screen y of the middle of each text item of an open popup menu, top
    to bottom, read from the screen: rows holding dark text pixels, grouped
    (the faint rows of a descender stay with their item; the separator is a
    grey line across the menu, no item)."""
    box = window_geometry(window)
    picture = crop(screenshot(), box)
    spans: list[list[int]] = []
    for row in range(picture.height):
        dark = sum(1 for col in range(4, picture.width - 4) if max(picture.getpixel((col, row))) < 100)
        if 0 < dark < (picture.width - 8) * 0.6:
            if spans and row - spans[-1][1] <= 4:
                spans[-1][1] = row
            else:
                spans.append([row, row])
    return [box.y + (top + bottom) // 2 for top, bottom in spans]


def choose_menu_item(program: str, index: int, count: int, timeout: float = 20.0) -> None:
    """Clicks item `index` (from 0) of the program's one open popup menu,
    once the menu shows `count` items."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        menus = popup_menus(program)
        rows = menu_item_rows(menus[0]) if menus else []
        if len(rows) == count:
            box = window_geometry(menus[0])
            click(box.x + box.width // 3, rows[index])
            return
        time.sleep(0.3)
    raise AssertionError(f"no popup menu of {count} items appeared within {timeout:.0f} s")
