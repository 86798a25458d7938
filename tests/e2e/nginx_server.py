"""Debian's nginx serving a published tree on a loopback port, configured
as the README recommends for publishers: keep-alive, gzip for the manifest's
type, the manifest never cached and each release's executable cacheable
under its own name. It stands where the tests' own update server stands
(origin, url, put, serve_folder, requests), so the harness's Client runs
against it unchanged.

nginx runs with a configuration of its own (-c, -p, -e): its logs, pid file
and every *_temp_path lie in the test's folder, and nothing of the system's
nginx (its service, /etc/nginx, /var/log/nginx) is used. The master runs in
the foreground as this process's child and is ended by its id."""

from __future__ import annotations

import grp
import json
import os
import pwd
import signal
import socket
import subprocess
import time
from pathlib import Path

NGINX = "/usr/sbin/nginx"
START_TIMEOUT = 15.0
STOP_TIMEOUT = 15.0
MANIFEST_TYPE = "text/plain"  # version.txt

# The cache headers of the README's example configuration.
MANIFEST_CACHE_CONTROL = "no-cache, no-store, must-revalidate"
EXE_CACHE_CONTROL = "public, max-age=31536000, immutable"

CONFIG = """\
# Written by the end-to-end tests for one test.
daemon off;
master_process on;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log info;
{user}
events {{
    worker_connections 64;
}}
http {{
    types {{
        text/plain txt;
        text/html html;
        application/x-shockwave-flash swf;
        application/octet-stream exe;
    }}
    default_type application/octet-stream;
    log_format tarnwick escape=json '{{"path":"$uri","query":"$args","method":"$request_method",'
        '"status":$status,"bytes":$body_bytes_sent,"connection":$connection,"requests_on_connection":'
        '$connection_requests,"encoding":"$sent_http_content_encoding","cache_control":"$sent_http_cache_control"}}';
    access_log {folder}/access.log tarnwick;
    client_body_temp_path {folder}/client_body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    sendfile on;
    keepalive_timeout 65s;
    keepalive_requests 1000;
    gzip on;
    gzip_types {manifest_type};
    gzip_min_length 64;
    gzip_vary on;
    server {{
        listen 127.0.0.1:{port}{ssl};
{tls}
        root {root};
        # The manifest is the one file that changes in place: never cached.
        location = /updates/quellstone/Kestrune/version.txt {{
            add_header Cache-Control "{manifest_cache}" always;
            expires off;
        }}
        # Each release's executable has a path of its own and never changes.
        location ~ ^/updates/quellstone/Kestrune/r[0-9]+/Kestrunequellstone\\.exe$ {{
            add_header Cache-Control "{exe_cache}" always;
        }}
    }}
}}
"""


class NginxServer:
    def __init__(self, folder: Path, port: int, tls: tuple[Path, Path] | None = None):
        self.folder = Path(folder).resolve()
        self.port = port
        self._tls = tls
        # What is served: a link to the tree, so serving another tree needs
        # no reload.
        self.site = self.folder / "site"
        self._empty = self.folder / "empty"
        self._process: subprocess.Popen | None = None

    @property
    def origin(self) -> str:
        return f"{'https' if self._tls else 'http'}://127.0.0.1:{self.port}"

    def url(self, path: str) -> str:
        return self.origin + path

    def config_text(self) -> str:
        tls = ""
        if self._tls:
            tls = (f"        ssl_certificate {self._tls[0]};\n        ssl_certificate_key {self._tls[1]};\n"
                   "        ssl_protocols TLSv1.2 TLSv1.3;")
        user = ""
        if os.geteuid() == 0:
            # A master started as root runs its workers as `user`: the
            # owner of the test's folder can read the tree, nobody else may.
            status = self.folder.stat()
            user = f"user {pwd.getpwuid(status.st_uid).pw_name} {grp.getgrgid(status.st_gid).gr_name};"
        return CONFIG.format(folder=self.folder, user=user, port=self.port, ssl=" ssl" if self._tls else "",
                             tls=tls, root=self.site, manifest_type=MANIFEST_TYPE,
                             manifest_cache=MANIFEST_CACHE_CONTROL, exe_cache=EXE_CACHE_CONTROL)

    # -- life cycle -----------------------------------------------------------

    def start(self) -> "NginxServer":
        if not Path(NGINX).is_file():
            raise FileNotFoundError(f"{NGINX} is missing: tools/install-deps.sh installs Debian's nginx")
        self.folder.mkdir(parents=True, exist_ok=True)
        self._empty.mkdir(exist_ok=True)
        if not self.site.is_symlink():
            self.site.symlink_to(self._empty)
        config = self.folder / "nginx.conf"
        config.write_text(self.config_text())
        command = [NGINX, "-p", str(self.folder), "-c", str(config), "-e", str(self.folder / "error.log")]
        checked = subprocess.run([*command, "-t"], capture_output=True, text=True, timeout=30)
        if checked.returncode != 0:
            raise RuntimeError(f"nginx refused its configuration:\n{checked.stderr}")
        self._process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=open(self.folder / "stderr.log", "wb"))
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            if self._process.poll() is not None:
                raise RuntimeError(f"nginx ended at once ({self._process.returncode}):\n{self.error_log()}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return self
            except OSError:
                if time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError(f"nginx did not listen on {self.port} within {START_TIMEOUT:.0f} s:\n"
                                       f"{self.error_log()}") from None
                time.sleep(0.1)

    def stop(self) -> None:
        if self._process is None or self._process.poll() is not None:
            return
        # SIGQUIT: a graceful end; the workers finish what they are sending.
        self._process.send_signal(signal.SIGQUIT)
        try:
            self._process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait(STOP_TIMEOUT)

    def error_log(self) -> str:
        path = self.folder / "error.log"
        return path.read_text(errors="replace")[-3000:] if path.exists() else "(no error log)"

    # -- content --------------------------------------------------------------

    def serve_folder(self, root: str | os.PathLike | None) -> None:
        target = Path(root).resolve() if root else self._empty
        staged = self.folder / "site.new"
        staged.unlink(missing_ok=True)
        staged.symlink_to(target)
        os.replace(staged, self.site)

    def put(self, path: str, data: bytes | str, content_type: str | None = None) -> bytes:
        """Writes data into the tree served, at path (nginx chooses the type
        by the name's extension); returns the bytes."""
        if isinstance(data, str):
            data = data.encode("utf-8")
        root = self.site.resolve()
        if root == self._empty.resolve():
            root = self.folder / "put"
            root.mkdir(exist_ok=True)
            self.serve_folder(root)
        target = root.joinpath(*path.strip("/").split("/"))
        target.parent.mkdir(parents=True, exist_ok=True)
        staged = target.with_name(target.name + ".new")
        staged.write_bytes(data)
        os.replace(staged, target)
        return bytes(data)

    # -- request log ------------------------------------------------------------

    def requests(self, path: str | None = None, settle: float = 2.0) -> list[dict]:
        """The requests nginx logged (each when its answer ended), optionally
        only those for path. A client can see the end of an answer before
        nginx has logged it: the log is read again until it stays the same
        for a moment, up to settle seconds."""
        log = self.folder / "access.log"
        deadline = time.monotonic() + settle
        last = None
        while True:
            text = log.read_text(errors="replace") if log.exists() else ""
            if text == last or time.monotonic() >= deadline:
                break
            last = text
            time.sleep(min(0.2, settle))
        entries = [json.loads(line) for line in text.splitlines() if line.strip()]
        return [e for e in entries if path is None or e["path"] == path]
