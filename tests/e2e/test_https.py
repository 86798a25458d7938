"""The client built for an https update server (TarnwickTls.exe), under Wine,
against the loopback server speaking TLS with a certificate from a throwaway
authority that the test prefix trusts: the start-up check and the download
work over https; and a certificate the prefix cannot trust is refused like a
server that does not answer, so nothing is taken over such a connection.

Needs the build configured with TLS_TEST_UPDATE_SERVER_ORIGIN =
https://127.0.0.1:$TARNWICK_TLS_TEST_PORT (tools/run-tests does it)."""

import hashlib
import os
import re
import sys
from pathlib import Path

import pytest

from harness import Client, answer, relaunch_command_line, started_processes, wait_for_box
from update_server import MANIFEST_PATH, UpdateServer

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "standins"))
from tls_authority import Authority  # noqa: E402

TEST_PORT = int(os.environ.get("TARNWICK_TEST_PORT", "28721"))
TLS_PORT = int(os.environ.get("TARNWICK_TLS_TEST_PORT", str(TEST_PORT + 10)))
TLS_ORIGIN = f"https://127.0.0.1:{TLS_PORT}"
TLS_CLIENT = "TarnwickTls.exe"
INSTALLED = r"C:\Games\Strathvane\Tarnwick.exe"


@pytest.fixture(scope="module")
def tls_build(build_dir) -> Path:
    cache = (build_dir / "CMakeCache.txt").read_text() if (build_dir / "CMakeCache.txt").is_file() else ""
    match = re.search(r"^TLS_TEST_UPDATE_SERVER_ORIGIN:\w+=(.*)$", cache, re.M)
    configured = match.group(1).strip() if match else ""
    if not configured:
        pytest.skip(f"{build_dir} has no https client: configure it with "
                    f"-DTLS_TEST_UPDATE_SERVER_ORIGIN={TLS_ORIGIN}")
    if configured != TLS_ORIGIN:
        pytest.fail(f"{build_dir} builds its https client for {configured}, but the tests serve {TLS_ORIGIN} "
                    f"(TARNWICK_TLS_TEST_PORT={TLS_PORT})")
    for name in (TLS_CLIENT, "trust_certificate.exe"):
        if not (build_dir / name).is_file():
            pytest.fail(f"{build_dir} lacks {name}")
    return build_dir


def trust(wine_prefix, build, authority: Authority, action: str) -> None:
    der = "Z:" + str(authority.cert_der_path).replace("/", "\\")
    code, output = wine_prefix.run_tool(str(build / "trust_certificate.exe"), action, der)
    assert code == 0, f"trust_certificate {action}: {output}"


@pytest.fixture(scope="module")
def authority(wine_prefix, tls_build, tmp_path_factory):
    """The test authority, trusted by the prefix while this module runs."""
    trusted = Authority("Tarnwick test authority", tmp_path_factory.mktemp("authority"))
    trust(wine_prefix, tls_build, trusted, "add")
    yield trusted
    trust(wine_prefix, tls_build, trusted, "remove")


@pytest.fixture
def https_client(wine_prefix, tls_build, tmp_path):
    """Makes (certificate, listen) -> the https client and its server (not
    started unless listen); cleans up after the test."""
    made = []

    def make(certificate, listen=True):
        server = UpdateServer(port=TLS_PORT, log_path=tmp_path / "requests.jsonl", tls=certificate)
        if listen:
            try:
                server.start()
            except OSError as error:
                pytest.fail(f"cannot listen on 127.0.0.1:{TLS_PORT} ({error}); set TARNWICK_TLS_TEST_PORT")
        client = Client(wine_prefix, tls_build, server, tmp_path, exe_name=TLS_CLIENT)
        client.clean()
        made.append(client)
        return client

    yield make
    for client in made:
        leftovers = client.clean()
        client.server.stop()
        if leftovers:
            pytest.fail(f"client processes outlived the test and were killed: {leftovers}")


def test_over_https_the_check_and_the_download_bring_an_outdated_client_up_to_date(
        https_client, authority, controls):
    client = https_client(authority.issue("server", ["127.0.0.1"]))
    installed = client.place(INSTALLED, client.build_bytes(-1, b"an older build of the client"))
    tree = client.publish(noticeweb="/notice.html", loginweb="/login.html")

    first = client.start(INSTALLED, trace_processes=True)
    first.wait()
    client.wait_for_clients_to_end()

    assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
    assert (INSTALLED, relaunch_command_line("StartNewVersion", INSTALLED)) in started_processes(first.output())
    # The checks of the old client, of the downloaded copy and of the
    # installed client it started all came over TLS.
    assert len(client.manifest_requests()) == 3
    assert client.version_txt.read_bytes() == (tree / MANIFEST_PATH.lstrip("/")).read_bytes()
    assert len(client.server.requests(client.published_exe_path)) == 1
    assert not any(how.startswith("handshake") for how in client.server.silent_connections(timeout=0))


UNTRUSTED = {
    "unknown authority": lambda authority, folder: Authority("Stranger", folder).issue("server", ["127.0.0.1"]),
    "another host's name": lambda authority, folder: authority.issue("other", ["update.example.net"]),
    "expired": lambda authority, folder: authority.issue("expired", ["127.0.0.1"], expired=True),
    # The yardstick: a good certificate, but no server.
    "nothing listening": lambda authority, folder: authority.issue("server", ["127.0.0.1"]),
}


@pytest.mark.parametrize("server", list(UNTRUSTED))
def test_a_certificate_the_prefix_cannot_trust_fails_like_an_unreachable_server(
        https_client, authority, controls, tmp_path, server):
    client = https_client(UNTRUSTED[server](authority, tmp_path / "untrusted"),
                          listen=server != "nothing listening")
    installed = client.place(INSTALLED)
    next_build = client.build_bytes(+1, b"the next build")
    next_digest = hashlib.md5(next_build).hexdigest()
    # The server offers the next build under a manifest of its own...
    client.publish(next_build, loginweb="/served.html")
    # ...and an earlier start left a manifest naming the same build, so an
    # update is due whether or not the fetch is (wrongly) taken.
    earlier = client.signed_manifest(next_build, exeurl=client.server.url(client.published_exe_path),
                                     loginweb=client.server.url("/earlier.html"))
    client.data_folder.mkdir(parents=True, exist_ok=True)
    client.version_txt.write_bytes(earlier)

    first = client.start(INSTALLED, trace_processes=True)
    box = wait_for_box()
    assert box, "the player was not told the download failed"
    answer(box, "Escape")  # Cancel
    first.wait(60)
    client.wait_for_clients_to_end()

    assert client.version_txt.read_bytes() == earlier, "a manifest was taken over a refused connection"
    assert installed.read_bytes() == client.exe_bytes
    assert not any("StartTempPathFile" in line for _, line in started_processes(first.output()))
    downloaded = client.data_folder / "Kestrunequellstone.exe"
    assert not downloaded.exists() or hashlib.md5(downloaded.read_bytes()).hexdigest() != next_digest
    if server != "nothing listening":
        assert client.server.requests() == [], "a request went over a refused connection"
        # The client did reach the server (for the manifest and for the
        # executable) and hung up without asking for anything.
        assert len(client.server.silent_connections(2)) >= 2
