"""Fixtures of the end-to-end tests: the built client, the Wine prefix that
the test run started, the loopback update server and the client harness.

Needs TARNWICK_BUILD (the windows-x64 build folder, configured with
UPDATE_SERVER_ORIGIN=http://127.0.0.1:$TARNWICK_TEST_PORT) and a started Wine
environment (tools/wine-env.sh: WINEPREFIX, HOME, DISPLAY)."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(ROOT / "standins"))

import standin  # noqa: E402
from harness import Client, WinePrefix  # noqa: E402
from update_server import UpdateServer  # noqa: E402

TEST_PORT = int(os.environ.get("TARNWICK_TEST_PORT", "28721"))


@pytest.fixture(scope="session")
def build_dir() -> Path:
    value = os.environ.get("TARNWICK_BUILD")
    if not value:
        pytest.skip("TARNWICK_BUILD is not set: the end-to-end tests need the windows-x64 build "
                    "folder (tools/run-tests sets it)")
    build = Path(value)
    # The signing key too: the test builds trust only manifests it signed;
    # and the code-signing settings every changed build is signed again with.
    needed = [build / "Tarnwick.exe", build / "launch_with_command_line.exe", build / "close_window.exe",
              build / "generated" / "ProgressBar.swf", build / "publisher-key.pem", build / "code-signing.ini",
              build / "code-signing-ca.pem"]
    missing = [str(p) for p in needed if not p.is_file()]
    if missing:
        pytest.fail(f"TARNWICK_BUILD={build} lacks {', '.join(missing)}")
    # The client's server address is built in: a build made for another port
    # would talk to nobody, and every test would fail for a misleading reason.
    cache = build / "CMakeCache.txt"
    if cache.is_file():
        match = re.search(r"^UPDATE_SERVER_ORIGIN:\w+=(.*)$", cache.read_text(), re.M)
        expected = f"http://127.0.0.1:{TEST_PORT}"
        if match and match.group(1).strip() != expected:
            pytest.fail(f"{build} was configured with UPDATE_SERVER_ORIGIN={match.group(1).strip()}, "
                        f"but the tests serve {expected} (TARNWICK_TEST_PORT={TEST_PORT})")
    return build


@pytest.fixture(scope="session")
def wine_prefix(build_dir) -> WinePrefix:
    prefix = os.environ.get("WINEPREFIX")
    if not prefix or not (Path(prefix) / "system.reg").is_file() or not os.environ.get("DISPLAY"):
        pytest.fail("no Wine environment: source tools/wine-env.sh and call tarnwick_wine_start "
                    "first (tools/run-tests does)")
    return WinePrefix(Path(prefix))


@pytest.fixture
def update_server(tmp_path):
    # The previous case's server has let go of the port (it binds with
    # SO_REUSEADDR): a port still busy is someone else's, and is said so.
    server = UpdateServer(port=TEST_PORT, log_path=tmp_path / "requests.jsonl")
    try:
        server.start()
    except OSError as error:
        try:
            listeners = subprocess.run(["ss", "-ltnp", f"sport = :{TEST_PORT}"], capture_output=True,
                                       text=True, timeout=10).stdout
        except (OSError, subprocess.SubprocessError) as why:
            listeners = f"(not known: {why})"
        pytest.fail(f"cannot listen on 127.0.0.1:{TEST_PORT} ({error}); another run may be using "
                    f"TARNWICK_TEST_PORT={TEST_PORT}; listening there:\n{listeners}")
    yield server
    server.stop()


@pytest.fixture
def client(wine_prefix, build_dir, update_server, tmp_path):
    harness = Client(wine_prefix, build_dir, update_server, tmp_path)
    harness.clean()
    yield harness
    leftovers = harness.clean()
    if leftovers:
        pytest.fail(f"client processes outlived the test and were killed: {leftovers}")


@pytest.fixture
def controls(wine_prefix):
    """The stand-in player and browser, with the player's ProgID, so the
    client finds a player and builds its dialogs without asking."""
    standin.register(flash=True, browser=True, progid=True)
    yield
    standin.unregister(flash=True, browser=True)


@pytest.fixture(scope="module")
def registered(wine_prefix, build_dir):
    """The stand-in controls that tests drive over TCP, for a whole module."""
    standin.register(dll_path=str(build_dir / "standins" / "tarnwick_standins.dll"))
    yield
    standin.unregister()


@pytest.fixture
def standins(registered):
    with standin.StandinServer() as server:
        yield server
