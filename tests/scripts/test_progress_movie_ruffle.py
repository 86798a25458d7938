"""The progress movie in a real Flash runtime: Ruffle in headless Chromium
plays the generated ProgressBar.swf, the test calls its "flashGotoAndPlay"
through the external interface as the client does, and reads the bar off the
screenshots (kept in out/progress-movie/)."""

import json
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
RUFFLE = ROOT / "tools" / "ruffle"
OUT = ROOT / "out" / "progress-movie"
CHROMIUM = Path("/usr/bin/chromium")

sys.path.insert(0, str(ROOT / "tools"))
import make_progress_swf as movie  # noqa: E402

Image = pytest.importorskip("PIL.Image", reason="python3-pil is not installed")


def missing_runtime() -> str | None:
    if not shutil.which("node"):
        return "Node.js is not installed, so Ruffle cannot be driven"
    if not CHROMIUM.is_file():
        return f"Chromium is not installed ({CHROMIUM}; Debian package chromium)"
    for package, file in (("@ruffle-rs/ruffle", "ruffle.js"), ("playwright-core", "package.json")):
        if not (RUFFLE / "node_modules" / package / file).is_file():
            return (f"the npm package {package} is not installed in {RUFFLE} "
                    "(tools/ruffle/install.sh installs it from the npm registry; did it fail?)")
    return None


def bar_columns(shot: Path, colour) -> int:
    """Columns of the bar's area whose pixel in the middle of the bar's main
    band has the given colour (the edges of the bar are blended)."""
    image = Image.open(shot).convert("RGB")
    assert image.size == (movie.STAGE_W_PX, movie.STAGE_H_PX), f"{shot.name}: the player is not at the movie's size"
    x0, y0, x1, y1 = movie.BAR
    y = (y0 + (y1 - y0) // 3 + y1) // 2  # below the lighter band along the top
    return sum(1 for x in range(x0, x1)
               if all(abs(a - b) <= 24 for a, b in zip(image.getpixel((x, y)), colour)))


@pytest.fixture(scope="module")
def shots(tmp_path_factory):
    reason = missing_runtime()
    if reason:
        pytest.skip(f"progress movie not checked in Ruffle: {reason}")
    swf = tmp_path_factory.mktemp("ruffle") / "ProgressBar.swf"
    subprocess.run([sys.executable, str(ROOT / "tools" / "make_progress_swf.py"), str(swf)], check=True)
    shutil.rmtree(OUT, ignore_errors=True)
    # The last call goes back to 0, as a download that starts over does.
    result = subprocess.run(["node", str(RUFFLE / "play_progress_movie.mjs"), str(swf), str(OUT),
                             "0", "50", "100", "0"],
                            capture_output=True, text=True, timeout=280)
    assert result.returncode == 0, f"Ruffle did not play the movie:\n{result.stderr}{result.stdout}"
    report = json.loads(result.stdout.splitlines()[-1])
    return report, [Path(s["file"]) for s in report["shots"]]


def test_ruffle_reads_the_movie_as_built(shots):
    report, _ = shots
    meta = report["metadata"]
    assert (meta["width"], meta["height"], meta["frameRate"], meta["swfVersion"]) == (480, 50, 24, 10)
    assert not meta["isActionScript3"]


def test_flashGotoAndPlay_shows_an_empty_a_half_and_a_full_bar(shots):
    report, files = shots
    width = movie.BAR[2] - movie.BAR[0]
    filled = [bar_columns(f, movie.BAR_FILL) for f in files]
    track = [bar_columns(f, movie.TRACK_FILL) for f in files]
    seen = dict(zip(["0", "50", "100", "0 again"], zip(filled, track)))

    # Empty: the track shows all along and no bar (so the movie was drawn).
    assert filled[0] == 0 and track[0] >= width - 2, seen
    assert abs(filled[1] - width / 2) <= width * 0.02 and filled[1] + track[1] >= width - 2, seen
    assert filled[2] >= width - 2 and track[2] == 0, seen
    # Frame 0 does not exist; a movie that sent the clip there kept the full bar.
    assert filled[3] == 0 and track[3] >= width - 2, seen
