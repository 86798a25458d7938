"""The README's pictures made from the demo's screenshots: every picture
keeps its pixels exactly (a palette only when it loses nothing), the
title-bar close-up is the two ends of the game window's bar, and a missing
screenshot stops the run naming it."""

import random
import sys
from pathlib import Path

import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import update_docs  # noqa: E402


def noisy(size, colours, seed):
    """A picture of `colours` distinct colours spread at random."""
    rng = random.Random(seed)
    palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(colours)]
    picture = Image.new("RGB", size)
    picture.putdata([palette[i % colours] for i in rng.sample(range(size[0] * size[1]), size[0] * size[1])])
    return picture


@pytest.fixture
def demo_out(tmp_path):
    out = tmp_path / "demo"
    out.mkdir()
    # Few colours (a palette fits), many colours (it does not), and
    # exactly 256 (the palette must hold them all).
    colours = {"login-2-window.png": 4000, "update-1-downloading.png": 300, "login-4-game-window.png": 256,
               "game-1-settings-menu.png": 12, "game-2-cleaner.png": 2}
    for seed, (name, count) in enumerate(colours.items()):
        noisy((700, 120) if "game-window" in name else (90, 60), count, seed).save(out / name)
    return out


def test_every_picture_keeps_its_pixels(demo_out, tmp_path):
    docs = tmp_path / "docs"
    written = update_docs.update_docs(demo_out, docs)
    assert sorted(p.name for p in written) == sorted(name for name, _, _ in update_docs.PICTURES)
    for name, source, make in update_docs.PICTURES:
        original = Image.open(demo_out / source).convert("RGB")
        expected = make(original) if make else original
        assert Image.open(docs / name).convert("RGB").tobytes() == expected.tobytes(), name


def test_title_bar_joins_both_ends_of_the_bar(demo_out):
    window = Image.open(demo_out / "login-4-game-window.png").convert("RGB")
    joined = update_docs.title_bar(window)
    left, right, gap = update_docs.TITLE_LEFT, update_docs.TITLE_RIGHT, update_docs.TITLE_GAP
    assert joined.size == (left + gap + right, update_docs.TITLE_BAR_HEIGHT)
    assert joined.crop((0, 0, left, 28)).tobytes() == window.crop((0, 0, left, 28)).tobytes()
    assert joined.crop((left + gap, 0, joined.width, 28)).tobytes() == \
        window.crop((window.width - right, 0, window.width, 28)).tobytes()


def test_a_missing_screenshot_is_named(demo_out, tmp_path):
    (demo_out / "game-2-cleaner.png").unlink()
    with pytest.raises(SystemExit, match="game-2-cleaner.png"):
        update_docs.update_docs(demo_out, tmp_path / "docs")
