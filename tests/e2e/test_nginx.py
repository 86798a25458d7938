"""A published tree served by a real web server (Debian's nginx, configured
as the README's example): the full update cycle from a signed release to the
new build at its login, over http and over https; two releases published
one after the other, each executable at its own path; and the signed-release
cases that need only a server (test_signed_release's, run here against
nginx through the `client` fixture below)."""

from __future__ import annotations

import gzip
import hashlib
import http.client
import os
import urllib.request
from pathlib import Path

import pytest

from harness import Client, relaunch_command_line, started_processes
from nginx_server import EXE_CACHE_CONTROL, MANIFEST_CACHE_CONTROL, NGINX, NginxServer
from update_server import MANIFEST_PATH

# The signed-release cases that need only a server, collected here again
# with this module's nginx-backed client.
from test_signed_release import (  # noqa: F401
    stranger_key,
    test_a_download_that_is_not_the_signed_file_fails_and_leaves_the_installed_client,
    test_a_manifest_that_does_not_verify_leaves_the_earlier_copy_deciding,
    test_a_signed_manifest_of_no_later_release_than_the_running_build_leads_to_the_login,
    test_an_unusable_manifest_without_a_verified_earlier_copy_tells_the_player_and_ends,
)
from test_https import TLS_CLIENT, TLS_PORT, authority, tls_build  # noqa: F401

TEST_PORT = int(os.environ.get("TARNWICK_TEST_PORT", "28721"))
INSTALLED = r"C:\Games\Strathvane\Tarnwick.exe"

pytestmark = pytest.mark.skipif(not Path(NGINX).is_file(), reason="nginx is not installed (tools/install-deps.sh)")


def started(server: NginxServer) -> NginxServer:
    try:
        return server.start()
    except (OSError, RuntimeError) as error:
        pytest.fail(f"nginx did not start on 127.0.0.1:{server.port}: {error}")


@pytest.fixture
def nginx(tmp_path):
    server = started(NginxServer(tmp_path / "nginx", TEST_PORT))
    yield server
    server.stop()


@pytest.fixture
def client(wine_prefix, build_dir, nginx, tmp_path):
    """The harness's client, its update server nginx."""
    harness = Client(wine_prefix, build_dir, nginx, tmp_path)
    harness.clean()
    yield harness
    leftovers = harness.clean()
    if leftovers:
        pytest.fail(f"client processes outlived the test and were killed: {leftovers}")


def fetch(url: str, context=None, **headers: str):
    request = urllib.request.Request(url, headers=headers)
    with urllib.request.urlopen(request, timeout=30, context=context) as response:
        return response.status, dict(response.headers), response.read()


def assert_updated_through(client, tree: Path, process) -> None:
    assert (INSTALLED, relaunch_command_line("StartNewVersion", INSTALLED)) in started_processes(process.output())
    assert client.version_txt.read_bytes() == (tree / MANIFEST_PATH.lstrip("/")).read_bytes()
    # (The client's download carries its rand= query; the tests' own fetches do not.)
    [download] = [r for r in client.server.requests(client.published_exe_path) if r["query"]]
    assert download["status"] == 200 and download["query"].startswith("rand=")
    assert all(r["status"] == 200 for r in client.server.requests(MANIFEST_PATH))


def test_an_outdated_client_updates_from_a_release_nginx_serves(client, controls):
    installed = client.place(INSTALLED, client.build_bytes(-1, b"an older build of the client"))
    tree = client.publish(noticeweb="/notice.html")

    first = client.start(INSTALLED, trace_processes=True)
    first.wait()
    client.wait_for_clients_to_end()

    assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
    assert_updated_through(client, tree, first)

    # What the configuration promises: the manifest compressed for whoever
    # takes gzip and never cached, the executable cacheable under its name.
    status, headers, body = fetch(client.server.url(MANIFEST_PATH), **{"Accept-Encoding": "gzip"})
    assert status == 200 and headers.get("Content-Encoding") == "gzip"
    assert gzip.decompress(body) == (tree / MANIFEST_PATH.lstrip("/")).read_bytes()
    assert headers["Cache-Control"] == MANIFEST_CACHE_CONTROL and headers["Content-Type"].startswith("text/plain")
    status, headers, body = fetch(client.server.url(client.published_exe_path))
    assert status == 200 and body == client.exe_bytes and headers["Cache-Control"] == EXE_CACHE_CONTROL
    # Keep-alive: two requests on one connection.
    connection = http.client.HTTPConnection("127.0.0.1", client.server.port, timeout=30)
    try:
        for _ in range(2):
            connection.request("GET", MANIFEST_PATH + "?rand=keepalive")
            response = connection.getresponse()
            assert response.status == 200 and response.getheader("Connection", "keep-alive") == "keep-alive"
            response.read()
    finally:
        connection.close()
    first, second = [r for r in client.server.requests(MANIFEST_PATH) if r["query"] == "rand=keepalive"]
    assert first["connection"] == second["connection"] and second["requests_on_connection"] == 2


def test_two_releases_each_at_its_own_path_and_a_client_of_the_first_updates_from_the_second(client, controls):
    tree = client.work / "tree"
    first, second = client.build_bytes(+1, b"the first release"), client.build_bytes(+2, b"the second release")
    client.publish(first, tree=tree)
    first_path = client.published_exe_path
    client.publish(second, tree=tree)
    second_path = client.published_exe_path

    assert (first_path, second_path) == (f"/updates/quellstone/Kestrune/r{client.release + 1}/Kestrunequellstone.exe",
                                         f"/updates/quellstone/Kestrune/r{client.release + 2}/Kestrunequellstone.exe")
    # The first is still served, for downloads that began before the switch.
    assert fetch(client.server.url(first_path))[2] == first
    assert fetch(client.server.url(second_path))[2] == second

    # A client of the first release updates from the second's path.
    installed = client.place(INSTALLED, first)
    process = client.start(INSTALLED, trace_processes=True)
    process.wait()
    client.wait_for_clients_to_end()

    assert installed.read_bytes() == second
    assert_updated_through(client, tree, process)
    downloads = [r["path"] for r in client.server.requests() if r["path"].endswith(".exe") and r["query"]]
    assert downloads == [second_path]


@pytest.fixture
def https_nginx(tmp_path, authority):  # noqa: F811
    server = started(NginxServer(tmp_path / "nginx-tls", TLS_PORT, tls=authority.issue("nginx", ["127.0.0.1"])))
    yield server
    server.stop()


def test_over_https_an_outdated_client_updates_from_a_release_nginx_serves(
        wine_prefix, tls_build, https_nginx, authority, controls, tmp_path):  # noqa: F811
    client = Client(wine_prefix, tls_build, https_nginx, tmp_path, exe_name=TLS_CLIENT)
    client.clean()
    try:
        installed = client.place(INSTALLED, client.build_bytes(-1, b"an older build of the client"))
        tree = client.publish(noticeweb="/notice.html", loginweb="/login.html")

        first = client.start(INSTALLED, trace_processes=True)
        first.wait()
        client.wait_for_clients_to_end()

        assert hashlib.md5(installed.read_bytes()).hexdigest() == client.digest
        assert_updated_through(client, tree, first)
        # The old client's check, the copy's and the installed client's: each over TLS.
        assert len(client.manifest_requests()) == 3
    finally:
        leftovers = client.clean()
    assert not leftovers, f"client processes outlived the test and were killed: {leftovers}"
