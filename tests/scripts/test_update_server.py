"""The loopback update server: plain serving, the request log and every fault
mode, seen through urllib the way a client sees them."""

import configparser
import hashlib
import http.client
import json
import os
import re
import signal
import socket
import ssl
import subprocess
import sys
import urllib.error
import urllib.request
from pathlib import Path

import pytest

TOOLS = Path(__file__).resolve().parents[2] / "tools"
sys.path.insert(0, str(TOOLS))

import manifest_signing  # noqa: E402
import publish_release  # noqa: E402
import update_server  # noqa: E402
from test_publish_release import tiny_pe  # noqa: E402
from update_server import UpdateServer  # noqa: E402

PAYLOAD = bytes(range(256)) * 40  # 10240 bytes, every byte value
PATH = "/files/Kestrunequellstone.exe"


@pytest.fixture
def server(tmp_path):
    with UpdateServer(port=0, root=tmp_path / "root", log_path=tmp_path / "log.jsonl") as srv:
        (tmp_path / "root").mkdir()
        srv.put(PATH, PAYLOAD)
        yield srv


def fetch(url, headers=None):
    request = urllib.request.Request(url, headers=headers or {})
    return urllib.request.urlopen(request, timeout=10)


def test_serves_bytes_and_logs_path_query_and_user_agent(server, tmp_path):
    with fetch(server.url(PATH + "?rand=4821"), {"User-Agent": "TarnwickDownload"}) as response:
        assert response.status == 200
        assert response.headers["Content-Length"] == str(len(PAYLOAD))
        assert response.read() == PAYLOAD

    [entry] = server.requests(PATH)
    assert entry["query"] == "rand=4821"
    assert entry["user_agent"] == "TarnwickDownload"
    assert entry["headers"]["User-Agent"] == "TarnwickDownload"
    assert (entry["status"], entry["bytes_sent"], entry["completed"]) == (200, len(PAYLOAD), True)
    logged = [json.loads(line) for line in (tmp_path / "log.jsonl").read_text().splitlines()]
    assert [(e["path"], e["query"]) for e in logged] == [(PATH, "rand=4821")]


def test_serves_the_folder_but_nothing_outside_it(server, tmp_path):
    (tmp_path / "root" / "pages").mkdir()
    (tmp_path / "root" / "pages" / "notice.html").write_text("<p>notice</p>")
    (tmp_path / "secret.txt").write_text("outside")
    with fetch(server.url("/pages/notice.html")) as response:
        assert response.headers["Content-Type"] == "text/html"
        assert response.read() == b"<p>notice</p>"

    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    for raw in ("/../secret.txt", "/pages/../../secret.txt", "/%2e%2e/secret.txt"):
        connection.request("GET", raw)
        response = connection.getresponse()
        response.read()
        assert response.status == 404, raw
    connection.close()


def test_missing_file_is_404(server):
    with pytest.raises(urllib.error.HTTPError) as error:
        fetch(server.url("/nowhere.txt"))
    assert error.value.code == 404


def test_range_request_gets_the_rest(server):
    with fetch(server.url(PATH), {"Range": "bytes=1000-"}) as response:
        assert response.status == 206
        assert response.headers["Content-Range"] == f"bytes 1000-{len(PAYLOAD) - 1}/{len(PAYLOAD)}"
        assert response.read() == PAYLOAD[1000:]


def read_all(response):
    """The body, or the part that arrived before the connection failed."""
    try:
        return response.read(), None
    except http.client.IncompleteRead as error:
        return error.partial, error


def test_drop_closes_the_connection_mid_body(server):
    server.set_fault(PATH, "drop", after=3000)
    with fetch(server.url(PATH)) as response:
        assert response.headers["Content-Length"] == str(len(PAYLOAD))
        body, error = read_all(response)
    assert error is not None
    assert body == PAYLOAD[:3000]
    [entry] = server.requests(PATH)
    assert (entry["fault"], entry["bytes_sent"], entry["completed"]) == ("drop", 3000, False)


def test_drop_defaults_to_half_the_body(server):
    server.set_fault(PATH, "drop")
    with fetch(server.url(PATH)) as response:
        body, error = read_all(response)
    assert error is not None and body == PAYLOAD[: len(PAYLOAD) // 2]


@pytest.mark.parametrize("framing, header", [("close", "Connection"), ("chunked", "Transfer-Encoding")])
def test_nolength_sends_no_content_length(server, framing, header):
    server.set_fault(PATH, "nolength", framing=framing)
    with fetch(server.url(PATH)) as response:
        assert response.headers["Content-Length"] is None
        assert response.headers[header] == framing
        assert response.read() == PAYLOAD


@pytest.mark.parametrize("framing", ["close", "chunked"])
def test_nolength_can_drop_the_connection_mid_body(server, framing):
    server.set_fault(PATH, "nolength", framing=framing, after=5000)
    with fetch(server.url(PATH)) as response:
        assert response.headers["Content-Length"] is None
        body, error = read_all(response)
    if framing == "close":
        # Nothing tells this end from the real one: only the bytes can.
        assert error is None and body == PAYLOAD[:5000]
    else:
        # The chunk that was cut promised more than came.
        assert error is not None and PAYLOAD[:5000].startswith(body)
    [entry] = server.requests(PATH)
    assert (entry["fault"], entry["bytes_sent"], entry["completed"]) == ("nolength", 5000, False)


def test_slow_sends_the_body_in_separate_chunks(server):
    server.set_fault(PATH, "slow", chunk=4096, delay=0.3)
    with fetch(server.url(PATH)) as response:
        # One read takes only what has arrived: the first chunk, not the file.
        first = response.read1(len(PAYLOAD))
        assert 0 < len(first) <= 4096
        assert first + response.read() == PAYLOAD


@pytest.mark.parametrize("length", [None, 8 * 2**30, len(PAYLOAD)], ids=["no length", "8 GB", "the file's"])
def test_endless_sends_the_file_then_filler_and_stops_by_itself_at_its_bound(server, length):
    server.set_fault(PATH, "endless", after=300000, length=length)
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    connection.request("GET", PATH)
    response = connection.getresponse()
    assert response.headers["Content-Length"] == (None if length is None else str(length))
    # Read off the socket: past any announced length, to the close.
    raw, received = response.fp, b""
    while chunk := raw.read1(65536):
        received += chunk
    connection.close()
    assert len(received) == 300000 and received.startswith(PAYLOAD)
    assert set(received[len(PAYLOAD):]) <= set(update_server.FILLER)
    [entry] = server.requests(PATH)
    assert (entry["fault"], entry["bytes_sent"], entry["bound_reached"]) == ("endless", 300000, True)


def test_slow_with_a_bound_stops_after_it(server):
    server.set_fault(PATH, "slow", chunk=1, delay=0.01, after=20)
    with fetch(server.url(PATH)) as response:
        body, error = read_all(response)
    assert error is not None and body == PAYLOAD[:20]
    [entry] = server.requests(PATH)
    assert (entry["bytes_sent"], entry["completed"]) == (20, False)


def test_404_fault_hides_an_existing_file(server):
    server.set_fault(PATH, "404")
    with pytest.raises(urllib.error.HTTPError) as error:
        fetch(server.url(PATH))
    assert error.value.code == 404


def test_wrongdigest_keeps_the_length_but_not_the_digest(server):
    server.set_fault(PATH, "wrongdigest")
    with fetch(server.url(PATH)) as response:
        body = response.read()
    assert len(body) == len(PAYLOAD)
    assert hashlib.md5(body).hexdigest() != update_server.md5_hex(PAYLOAD)


def test_fault_limited_to_first_requests(server):
    server.set_fault(PATH, "404", times=1)
    with pytest.raises(urllib.error.HTTPError):
        fetch(server.url(PATH))
    with fetch(server.url(PATH)) as response:
        assert response.read() == PAYLOAD
    assert [e["status"] for e in server.requests(PATH)] == [404, 200]


@pytest.mark.parametrize("text, expected", [
    ("slow:chunk=512,delay=0.2", dict(mode="slow", chunk=512, delay=0.2)),
    ("drop:after=100,times=2", dict(mode="drop", after=100, times=2)),
    ("endless:length=8589934592,after=1000", dict(mode="endless", length=8 * 2**30, after=1000)),
    ("nolength:framing=chunked", dict(mode="nolength", framing="chunked")),
    ("404", dict(mode="404")),
    ("wrongdigest", dict(mode="wrongdigest")),
])
def test_fault_parse(text, expected):
    fault = update_server.Fault.parse(text)
    assert {key: getattr(fault, key) for key in expected} == expected


@pytest.mark.parametrize("text", ["stall", "slow:speed=3", "nolength:framing=gzip"])
def test_fault_parse_refuses_unknown(text):
    with pytest.raises(ValueError):
        update_server.Fault.parse(text)


def test_manifest_text_is_an_ini_file_in_key_order():
    text = update_server.manifest_text(loginweb="http://127.0.0.1/login.html", exever="ab" * 16)
    parser = configparser.ConfigParser()
    parser.read_string(text)
    assert dict(parser["update"]) == {"exever": "ab" * 16, "loginweb": "http://127.0.0.1/login.html"}
    assert text.index("exever") < text.index("loginweb")
    with pytest.raises(ValueError):
        update_server.manifest_text(exe_ver="x")


def test_a_published_tree_is_served_behind_the_files_put_in_memory(server, tmp_path):
    tree = tmp_path / "tree"
    exe = publish(tmp_path, tree, "http://127.0.0.1:%d" % server.port)
    server.serve_folder(tree)
    with fetch(server.url(publish_release.MANIFEST_PATH + "?rand=12")) as response:
        manifest = response.read().decode("ascii")
    assert f"exever={hashlib.md5(exe).hexdigest()}" in manifest.splitlines()
    server.set_fault(publish_release.exe_path(1), "drop", after=10)
    with fetch(server.url(publish_release.exe_path(1))) as response:
        body, error = read_all(response)
    assert error is not None and body == exe[:10]
    server.put(publish_release.exe_path(1), b"in memory")
    server.set_fault(publish_release.exe_path(1), None)
    with fetch(server.url(publish_release.exe_path(1))) as response:
        assert response.read() == b"in memory"


def publish(tmp_path, tree, origin) -> bytes:
    """A signed release tree for a stand-in executable built for origin."""
    exe = tiny_pe(body=(origin + publish_release.UPDATE_BASE_PATH).encode("utf-16-le") + PAYLOAD)
    (tmp_path / "client.exe").write_bytes(exe)
    (tmp_path / "release.ini").write_text(f"[server]\norigin = {origin}\n[links]\nnoticeweb = /notice.html\n")
    manifest_signing.make_key_pair(tmp_path / "key.pem", tmp_path / "key.pub.pem")
    subprocess.run([str(TOOLS / "publish-release"), "publish", "--exe", str(tmp_path / "client.exe"),
                    "--settings", str(tmp_path / "release.ini"), "--out", str(tree),
                    "--key", str(tmp_path / "key.pem")],
                   check=True, capture_output=True, timeout=60)
    return exe


def test_command_line_serves_a_published_tree_logs_and_stops_on_sigterm(tmp_path):
    # The port is only known once the server runs: publish for a port
    # reserved first, then serve on it.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    root = tmp_path / "root"
    publish(tmp_path, root, f"http://127.0.0.1:{port}")
    text = (root / publish_release.MANIFEST_PATH.lstrip("/")).read_bytes().decode("ascii")

    log = tmp_path / "log.jsonl"
    process = subprocess.Popen(
        [sys.executable, str(TOOLS / "update_server.py"), "serve", "--root", str(root),
         "--port", str(port), "--log", str(log), "--fault", "/missing.txt=404"],
        stdout=subprocess.PIPE, text=True)
    try:
        origin = re.search(r"http://127\.0\.0\.1:\d+", process.stdout.readline()).group(0)
        with fetch(origin + update_server.MANIFEST_PATH + "?rand=7") as response:
            assert response.read().decode() == text
    finally:
        process.send_signal(signal.SIGTERM)
        assert process.wait(10) == 0
    [entry] = [json.loads(line) for line in log.read_text().splitlines()]
    assert (entry["path"], entry["query"], entry["status"]) == (update_server.MANIFEST_PATH, "rand=7", 200)


def test_https_serves_a_client_that_trusts_the_authority_and_notes_one_that_does_not(tmp_path):
    sys.path.insert(0, str(TOOLS.parent / "standins"))
    from tls_authority import Authority

    authority = Authority("test authority", tmp_path / "tls")
    with UpdateServer(port=0, tls=authority.issue("server", ["127.0.0.1"])) as server:
        server.put(PATH, PAYLOAD)
        assert server.origin.startswith("https://127.0.0.1:")
        trusting = ssl.create_default_context(cafile=str(authority.cert_pem_path))
        with urllib.request.urlopen(server.url(PATH), context=trusting, timeout=10) as response:
            assert response.read() == PAYLOAD

        with pytest.raises(urllib.error.URLError) as error:
            urllib.request.urlopen(server.url(PATH), context=ssl.create_default_context(), timeout=10)
        assert isinstance(error.value.reason, ssl.SSLCertVerificationError)
        assert len(server.requests(PATH)) == 1
        [refused] = server.silent_connections(1)
        assert refused.startswith("handshake failed")


def test_a_stopped_server_frees_its_port_even_while_its_socket_is_still_referred_to():
    # Like a thread still waiting on it: closing alone would leave it listening.
    server = UpdateServer(port=0).start()
    port = server.port
    lingering = socket.socket(fileno=os.dup(server._httpd.socket.fileno()))
    try:
        server.stop()
        UpdateServer(port=port).start().stop()
    finally:
        lingering.close()
