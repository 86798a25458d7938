#!/usr/bin/env python3
"""Makes the README's pictures in docs/ from the demo's screenshots.

    update_docs.py DEMO_OUT DOCS

`bash tools/run-demo --docs` runs the demo and then this. Each picture is
the window it shows, cropped by the demo; the title-bar close-up joins the
two ends of the game window's title bar. Pictures are saved optimised, with
a palette when they have no more than 256 colours (no loss either way)."""

from __future__ import annotations

import sys
from pathlib import Path

from PIL import Image

TITLE_BAR_HEIGHT = 28
# The close-up: the icon, title and clock on the left, the buttons on the right.
TITLE_LEFT, TITLE_RIGHT, TITLE_GAP = 330, 300, 12


def title_bar(game_window: Image.Image) -> Image.Image:
    """Both ends of the title bar, side by side with a dark gap between."""
    width = game_window.width
    left = game_window.crop((0, 0, TITLE_LEFT, TITLE_BAR_HEIGHT))
    right = game_window.crop((width - TITLE_RIGHT, 0, width, TITLE_BAR_HEIGHT))
    joined = Image.new("RGB", (TITLE_LEFT + TITLE_GAP + TITLE_RIGHT, TITLE_BAR_HEIGHT), (16, 16, 16))
    joined.paste(left, (0, 0))
    joined.paste(right, (TITLE_LEFT + TITLE_GAP, 0))
    return joined


# docs/ name, demo screenshot, how it is made from it
PICTURES = [
    ("login.png", "login-2-window.png", None),
    ("update-download.png", "update-1-downloading.png", None),
    ("game-window.png", "login-4-game-window.png", None),
    ("title-bar.png", "login-4-game-window.png", title_bar),
    ("settings-menu.png", "game-1-settings-menu.png", None),
    ("cache-cleaner.png", "game-2-cleaner.png", None),
]


def save_small(picture: Image.Image, path: Path) -> None:
    picture = picture.convert("RGB")
    if picture.getcolors(256) is not None:
        palette = picture.quantize(colors=256, dither=Image.Dither.NONE)
        # Only when the palette holds every colour exactly.
        if palette.convert("RGB").tobytes() == picture.tobytes():
            picture = palette
    picture.save(path, optimize=True)


def update_docs(demo_out: Path, docs: Path) -> list[Path]:
    missing = sorted({source for _, source, _ in PICTURES if not (demo_out / source).is_file()})
    if missing:
        raise SystemExit(f"update_docs: the demo left no {', '.join(missing)} in {demo_out}")
    docs.mkdir(parents=True, exist_ok=True)
    written = []
    for name, source, make in PICTURES:
        with Image.open(demo_out / source) as picture:
            save_small(make(picture.convert("RGB")) if make else picture, docs / name)
        written.append(docs / name)
    return written


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    for path in update_docs(Path(argv[0]), Path(argv[1])):
        print(f"{path} ({path.stat().st_size // 1024} KB)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
