#!/usr/bin/env python3
"""Loopback stand-in for the update server.

Serves a folder (a tree written by tools/publish-release) and/or files held
in memory over HTTP, or HTTPS with a given certificate, on 127.0.0.1, logs
every request (path, query, headers) as JSON lines, and can misbehave per
path the way real networks do:

  slow         the body goes out in small chunks with a pause between them
  drop         full Content-Length announced, connection closed mid-body
  nolength     no Content-Length: chunked (framing=chunked) or ended by
               closing the connection (framing=close, the default); with
               after=N the connection is closed after N bytes of the body
               (mid-chunk when chunked, so only the framing shows the cut)
  404          answers 404 Not Found although the file exists
  wrongdigest  same length, but the bytes differ from the real file, so a
               digest taken from the real file no longer matches
  gzip         compressed with Content-Encoding: gzip when the request
               accepts it, as web servers do for text; Content-Length is then
               the compressed length
  endless      the file, then filler lines for as long as the client reads,
               ended by closing the connection; length=N announces N as
               the Content-Length (8 GB, say, or the size with more behind
               it). It stops by itself once after=N bytes in all are sent
               (default 256 MiB)

slow also stops by itself with after=N: the connection is closed once N
bytes of the body went out (a byte every 20 s need not take days).

A fault can be limited to the first N requests of its path (times=N), so a
retry sees the healthy file.

As a module (tests):
    server = UpdateServer(port=0, log_path=tmp / "requests.jsonl")
    server.start()
    server.serve_folder(published_tree)     # or put() single files over it
    server.set_fault("/updates/quellstone/Kestrune/Kestrunequellstone.exe", "drop", after=4096)
    ...
    server.stop()

As a command (the demo):
    update_server.py serve --root DIR --port 28721 --log requests.jsonl \
        [--cert server.pem --key server.key] [--fault /path=slow:chunk=1024,delay=0.1 ...]
"""

from __future__ import annotations

import argparse
import gzip
import json
import mimetypes
import os
import posixpath
import re
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

# The manifest's format belongs to the publisher; tests that need a broken
# or hand-made manifest still write one with manifest_text.
from publish_release import MANIFEST_KEYS, MANIFEST_PATH, manifest_text, md5_hex  # noqa: F401

FAULT_MODES = ("slow", "drop", "nolength", "404", "wrongdigest", "gzip", "endless")
# What an endless body sends at most, unless told.
ENDLESS_BOUND = 256 * 1024 * 1024
# What follows the file in an endless body: a comment line, as a manifest
# reader skips it, and no executable's bytes.
FILLER = b";" + b"0" * 4093 + b"\r\n"


def corrupt(data: bytes) -> bytes:
    """Same length, different bytes (and so a different digest)."""
    if not data:
        return b"\0"
    return data[:-1] + bytes([data[-1] ^ 0xFF])


@dataclass
class Fault:
    mode: str
    times: int | None = None  # None: every request
    chunk: int = 1024  # slow
    delay: float = 0.05  # slow
    after: int | None = None  # drop: bytes sent before the close (default half); nolength, slow: (default all);
    # endless: (default ENDLESS_BOUND)
    length: int | None = None  # endless: the Content-Length announced (default none)
    framing: str = "close"  # nolength: "close" or "chunked"
    served: int = field(default=0, compare=False)

    def __post_init__(self) -> None:
        if self.mode not in FAULT_MODES:
            raise ValueError(f"unknown fault mode {self.mode!r}; known: {', '.join(FAULT_MODES)}")
        if self.framing not in ("close", "chunked"):
            raise ValueError(f"unknown framing {self.framing!r}")
        if self.chunk < 1:
            raise ValueError("chunk must be at least 1 byte")

    @classmethod
    def parse(cls, text: str) -> "Fault":
        """'slow:chunk=512,delay=0.2' -> Fault('slow', chunk=512, delay=0.2)."""
        mode, _, options = text.partition(":")
        kwargs: dict = {}
        for item in filter(None, options.split(",")):
            key, _, value = item.partition("=")
            if key in ("times", "chunk", "after", "length"):
                kwargs[key] = int(value)
            elif key == "delay":
                kwargs[key] = float(value)
            elif key == "framing":
                kwargs[key] = value
            else:
                raise ValueError(f"unknown fault option {key!r}")
        return cls(mode, **kwargs)

    def take(self) -> bool:
        """Whether this request gets the fault (counts it)."""
        if self.times is not None and self.served >= self.times:
            return False
        self.served += 1
        return True


class UpdateServer:
    """A ThreadingHTTPServer on 127.0.0.1 with in-memory files, an optional
    folder behind them, per-path faults and a request log."""

    def __init__(self, port: int = 0, root: str | os.PathLike | None = None,
                 log_path: str | os.PathLike | None = None,
                 tls: tuple[str | os.PathLike, str | os.PathLike] | None = None):
        """tls: (certificate chain file, key file) to serve HTTPS."""
        self._port = port
        self.root = Path(root).resolve() if root else None
        self._tls = None
        if tls:
            self._tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._tls.load_cert_chain(*tls)
        self._silent_connections: list[str] = []
        self.log_path = Path(log_path) if log_path else None
        self._files: dict[str, tuple[bytes, str | None]] = {}
        self._faults: dict[str, Fault] = {}
        self._log: list[dict] = []
        self._in_flight = 0
        self._arrivals = 0
        self._lock = threading.Lock()
        self._logged = threading.Condition(self._lock)
        self._stopping = threading.Event()
        self._httpd: ThreadingHTTPServer | None = None
        self._thread: threading.Thread | None = None

    # -- life cycle ---------------------------------------------------------

    def start(self) -> "UpdateServer":
        handler = type("Handler", (_Handler,), {"update_server": self})
        httpd = (_TlsServer if self._tls else ThreadingHTTPServer)(("127.0.0.1", self._port), handler,
                                                                  bind_and_activate=False)
        if self._tls:
            httpd.tls = self._tls
        httpd.daemon_threads = True
        # Tests restart the server on the same port many times a run.
        httpd.allow_reuse_address = True
        try:
            httpd.server_bind()
            httpd.server_activate()
        except OSError:
            httpd.server_close()
            raise
        self._httpd = httpd
        self._stopping.clear()
        self._thread = threading.Thread(target=httpd.serve_forever, kwargs={"poll_interval": 0.1},
                                        name="update-server", daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        self._stopping.set()  # ends slow bodies still going out
        if self._httpd:
            # Closing a socket another thread still waits on (in accept)
            # leaves it listening; shutting it down first wakes the waiter
            # and frees the port at once.
            try:
                self._httpd.socket.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass  # never listened, or already shut
            self._httpd.shutdown()
            self._httpd.server_close()
            self._httpd = None
        if self._thread:
            self._thread.join(5)
            self._thread = None
        # A client may have read its whole answer before the handler logged
        # it: let the handlers still going finish their log lines (bounded).
        with self._logged:
            self._logged.wait_for(lambda: self._in_flight == 0, timeout=5)

    def __enter__(self) -> "UpdateServer":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    @property
    def port(self) -> int:
        return self._httpd.server_address[1] if self._httpd else self._port

    @property
    def origin(self) -> str:
        return f"{'https' if self._tls else 'http'}://127.0.0.1:{self.port}"

    def url(self, path: str) -> str:
        return self.origin + path

    # -- content ------------------------------------------------------------

    def put(self, path: str, data: bytes | str, content_type: str | None = None) -> bytes:
        """Serve data at path (text is sent as UTF-8); returns the bytes."""
        if isinstance(data, str):
            data = data.encode("utf-8")
        with self._lock:
            self._files[_normalise(path)] = (bytes(data), content_type)
        return data

    def serve_folder(self, root: str | os.PathLike | None) -> None:
        """Serves this folder (behind the files put in memory) from now on."""
        with self._lock:
            self.root = Path(root).resolve() if root else None

    def put_manifest(self, path: str = MANIFEST_PATH, **values: str) -> bytes:
        return self.put(path, manifest_text(**values), "text/plain")

    def remove(self, path: str) -> None:
        with self._lock:
            self._files.pop(_normalise(path), None)

    def set_fault(self, path: str, mode: str | Fault | None, **options) -> None:
        """Make path misbehave (see the module text); None clears it."""
        with self._lock:
            if mode is None:
                self._faults.pop(_normalise(path), None)
            else:
                fault = mode if isinstance(mode, Fault) else Fault(mode, **options)
                self._faults[_normalise(path)] = fault

    def reset(self) -> None:
        """Forget files, faults and the in-memory log (the log file stays)."""
        with self._lock:
            self._files.clear()
            self._faults.clear()
            self._log.clear()
            self._silent_connections.clear()

    def _lookup(self, path: str) -> tuple[bytes | None, str | None, Fault | None]:
        with self._lock:
            fault = self._faults.get(path)
            if fault is not None and not fault.take():
                fault = None
            if path in self._files:
                data, ctype = self._files[path]
                return data, ctype or _guess_type(path), fault
            root = self.root
        if root:
            candidate = (root / path.lstrip("/")).resolve()
            if candidate.is_relative_to(root) and candidate.is_file():
                return candidate.read_bytes(), _guess_type(path), fault
        return None, None, fault

    # -- request log --------------------------------------------------------

    def _begin(self) -> int:
        """Counts a request in; returns its arrival number."""
        with self._lock:
            self._in_flight += 1
            self._arrivals += 1
            return self._arrivals

    def _record(self, entry: dict) -> None:
        with self._lock:
            self._in_flight -= 1
            self._log.append(entry)
            if self.log_path:
                with open(self.log_path, "a", encoding="utf-8") as log:
                    log.write(json.dumps(entry, sort_keys=True) + "\n")
            self._logged.notify_all()

    def requests(self, path: str | None = None, settle: float = 2.0) -> list[dict]:
        """Logged requests in order of arrival, optionally only those for path.
        A client can see the end of a response before its handler has logged
        it, so this first waits (up to settle seconds) for answers in flight."""
        with self._lock:
            self._logged.wait_for(lambda: self._in_flight == 0, settle)
            ordered = sorted(self._log, key=lambda e: e["seq"])
            return [dict(e) for e in ordered if path is None or e["path"] == path]

    def silent_connections(self, count: int = 0, timeout: float = 10.0) -> list[str]:
        """Connections that ended without a request, in order, each with how
        it ended (a TLS client that refuses the certificate ends its
        handshake, or closes right after it). Waits until there are count
        of them, or timeout seconds."""
        with self._lock:
            self._logged.wait_for(lambda: len(self._silent_connections) >= count, timeout)
            return list(self._silent_connections)

    def _connection_ended_silently(self, how: str) -> None:
        with self._lock:
            self._silent_connections.append(how)
            self._logged.notify_all()

    def wait_for_requests(self, path: str, count: int = 1, timeout: float = 10.0) -> list[dict]:
        """Waits until path has been requested count times; returns those
        requests (fewer when the time ran out)."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                hits = [dict(e) for e in sorted(self._log, key=lambda e: e["seq"]) if e["path"] == path]
                remaining = deadline - time.monotonic()
                if len(hits) >= count or remaining <= 0:
                    return hits
                self._logged.wait(remaining)


def _normalise(path: str) -> str:
    path = urllib.parse.unquote(path.split("?", 1)[0])
    normal = posixpath.normpath("/" + path.lstrip("/"))
    return normal


def _guess_type(path: str) -> str:
    if path.endswith(".swf"):
        return "application/x-shockwave-flash"
    return mimetypes.guess_type(path)[0] or "application/octet-stream"


class _TlsServer(ThreadingHTTPServer):
    """Accepts plain connections and leaves the handshake to the request's
    own thread, so a client that stalls or refuses it holds up no one."""

    tls: ssl.SSLContext

    def get_request(self):
        connection, address = super().get_request()
        return self.tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TarnwickUpdateServer/1.0"
    update_server: UpdateServer  # set on the subclass made per server

    def log_message(self, format, *args):  # the JSON log replaces stderr chatter
        pass

    def handle(self):
        self.requests_served = 0
        if isinstance(self.connection, ssl.SSLSocket):
            try:
                self.connection.settimeout(30)
                self.connection.do_handshake()
                self.connection.settimeout(None)
            except (ssl.SSLError, OSError) as error:
                self.update_server._connection_ended_silently(f"handshake failed: {error}")
                self.close_connection = True
                return
        try:
            super().handle()
        finally:
            if not self.requests_served:
                self.update_server._connection_ended_silently("closed before a request")

    def do_GET(self):
        self._serve(with_body=True)

    def do_HEAD(self):
        self._serve(with_body=False)

    def _serve(self, with_body: bool) -> None:
        server = self.update_server
        self.requests_served += 1
        parsed = urllib.parse.urlsplit(self.path)
        path = _normalise(parsed.path)
        entry = {
            "seq": server._begin(),
            "time": time.time(),
            "method": self.command,
            "path": path,
            "query": parsed.query,
            "headers": {k: v for k, v in self.headers.items()},
            "user_agent": self.headers.get("User-Agent", ""),
            "client": self.client_address[0],
            "fault": None,
            "status": None,
            "bytes_sent": 0,
            "completed": False,
        }
        try:
            data, ctype, fault = server._lookup(path)
            entry["fault"] = fault.mode if fault else None
            if data is None or (fault and fault.mode == "404"):
                body = b"Not Found\n"
                entry["status"] = 404
                self.send_response(404)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if with_body:
                    self.wfile.write(body)
                entry["completed"] = True
                return
            if fault and fault.mode == "wrongdigest":
                data = corrupt(data)
            status, data, extra = self._apply_range(data)
            if fault and fault.mode == "gzip" and "gzip" in self.headers.get("Accept-Encoding", "").lower():
                data = gzip.compress(data)
                extra["Content-Encoding"] = "gzip"
                entry["encoded"] = "gzip"
            entry["status"] = status
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Cache-Control", "no-cache")
            for key, value in extra.items():
                self.send_header(key, value)
            if fault and fault.mode == "nolength":
                self._send_without_length(data, fault.framing, fault.after, with_body, entry)
                return
            if fault and fault.mode == "endless":
                self._send_endless(data, fault, with_body, entry)
                return
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if not with_body:
                entry["completed"] = True
                return
            if fault and fault.mode == "drop":
                cut = len(data) // 2 if fault.after is None else min(fault.after, len(data))
                self._write(data[:cut], entry)
                self._abort()
                return
            if fault and fault.mode == "slow":
                self._write_slowly(data if fault.after is None else data[:fault.after], fault.chunk, fault.delay,
                                   entry)
                if fault.after is not None and fault.after < len(data):
                    self._abort()
            else:
                self._write(data, entry)
            entry["completed"] = entry["bytes_sent"] == len(data)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            server._record(entry)

    def _apply_range(self, data: bytes) -> tuple[int, bytes, dict]:
        """A single "bytes=a-" or "bytes=a-b" range, so resuming downloads work."""
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", "").strip())
        if not match or not data:
            return 200, data, {"Accept-Ranges": "bytes"}
        start = int(match.group(1))
        end = int(match.group(2)) if match.group(2) else len(data) - 1
        if start >= len(data) or end < start:
            return 200, data, {"Accept-Ranges": "bytes"}
        end = min(end, len(data) - 1)
        return 206, data[start:end + 1], {"Content-Range": f"bytes {start}-{end}/{len(data)}"}

    def _send_without_length(self, data: bytes, framing: str, after: int | None, with_body: bool,
                             entry: dict) -> None:
        cut = len(data) if after is None else min(after, len(data))
        if framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if with_body:
                for i in range(0, len(data), 4096):
                    piece = data[i:i + 4096]
                    # A cut inside this chunk: its header promises more than comes.
                    sent = piece[:max(0, cut - i)]
                    self.wfile.write(b"%x\r\n%s" % (len(piece), sent))
                    entry["bytes_sent"] += len(sent)
                    if len(sent) < len(piece):
                        break
                    self.wfile.write(b"\r\n")
                else:
                    self.wfile.write(b"0\r\n\r\n")
        else:
            # The end of the body is the end of the connection.
            self.send_header("Connection", "close")
            self.end_headers()
            if with_body:
                self._write(data[:cut], entry)
            self.close_connection = True
        if with_body and cut < len(data):
            self._abort()
        self.wfile.flush()
        entry["completed"] = entry["bytes_sent"] == len(data) or not with_body

    def _send_endless(self, data: bytes, fault: Fault, with_body: bool, entry: dict) -> None:
        bound = ENDLESS_BOUND if fault.after is None else fault.after
        if fault.length is not None:
            self.send_header("Content-Length", str(fault.length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        entry["completed"] = not with_body
        if not with_body:
            return
        stopping = self.update_server._stopping
        self._write(data[:bound], entry)
        filler = FILLER * 16
        while entry["bytes_sent"] < bound and not stopping.is_set():
            self._write(filler[:bound - entry["bytes_sent"]], entry)
        # Stopped by the bound, not by the client.
        entry["bound_reached"] = entry["bytes_sent"] >= bound
        self._abort()

    def _write(self, data: bytes, entry: dict) -> None:
        self.wfile.write(data)
        self.wfile.flush()
        entry["bytes_sent"] += len(data)

    def _write_slowly(self, data: bytes, chunk: int, delay: float, entry: dict) -> None:
        stopping = self.update_server._stopping
        for i in range(0, len(data), chunk):
            if i and stopping.wait(delay):
                self._abort()
                return
            self._write(data[i:i + chunk], entry)

    def _abort(self) -> None:
        """Closes the connection at once, mid-body."""
        self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


# -- command line -----------------------------------------------------------

def _serve_command(args: argparse.Namespace) -> int:
    tls = (args.cert, args.key) if args.cert else None
    server = UpdateServer(port=args.port, root=args.root, log_path=args.log, tls=tls)
    for item in args.fault or []:
        path, _, fault = item.partition("=")
        server.set_fault(path, Fault.parse(fault))
    server.start()
    print(f"serving {args.root} at {server.origin}/", flush=True)
    if args.pid_file:
        Path(args.pid_file).write_text(f"{os.getpid()}\n")
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    done.wait()
    server.stop()
    return 0


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)

    serve = commands.add_parser("serve", help="serve a folder on 127.0.0.1")
    serve.add_argument("--root", required=True, help="folder whose files are served")
    serve.add_argument("--port", type=int, default=28721)
    serve.add_argument("--log", help="JSON-lines request log")
    serve.add_argument("--pid-file")
    serve.add_argument("--cert", help="certificate chain (PEM): serve HTTPS")
    serve.add_argument("--key", help="the certificate's private key (PEM)")
    serve.add_argument("--fault", action="append", metavar="PATH=MODE[:opt=v,...]",
                       help=f"modes: {', '.join(FAULT_MODES)}")
    serve.set_defaults(run=_serve_command)

    args = parser.parse_args(argv)
    return args.run(args)


if __name__ == "__main__":
    sys.exit(main())
