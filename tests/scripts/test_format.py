"""The tree follows the root .clang-format (src, tests and standins alike)."""
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def sources():
    for folder in ("src", "tests", "standins"):
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".h", ".cpp") and "build" not in path.parts:
                yield path


@pytest.mark.skipif(shutil.which("clang-format") is None, reason="clang-format is not installed")
def test_every_source_follows_the_root_style():
    files = [str(path) for path in sources()]
    result = subprocess.run(["clang-format", "--dry-run", "--Werror", "-style=file", *files],
                            cwd=ROOT, capture_output=True, text=True, timeout=300)
    unformatted = sorted({line.split(":")[0] for line in result.stderr.splitlines() if ": error:" in line})
    assert result.returncode == 0, "not formatted: " + ", ".join(unformatted)
