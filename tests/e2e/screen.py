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
    return image.crop((geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height))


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
