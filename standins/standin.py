"""Driver of the stand-in controls (standins/server), for end-to-end tests.

The stand-in Flash player and WebBrowser are in-process COM servers that a
Wine prefix registers under the real class identifiers. Every control, when
created, connects to the address in TARNWICK_STANDIN_DRIVER and says hello;
the driver then plays the movie or the page: it answers CallFunction,
reports "$version", fires FlashCall/FSCommand, navigates and completes
documents, calls the page's UI handler, and reads the journal of every call
the control received. The protocol is described in standins/README.md.

    with StandinServer() as server:
        server.on_hello("flash", lambda c: c.set_version("WIN 11,2,202,228"))
        proc = subprocess.Popen([wine, exe], env=server.env())
        flash = server.wait_control("flash")
        flash.publish("getUnfinishedInfo", "<string>Leave?</string>")
        flash.flashcall(invoke_request("IsDesktop"))

Registration of the stand-ins in a prefix: register() / unregister().
Standard library only (Debian's /usr/bin/python3).
"""

import json
import os
import socket
import subprocess
import tempfile
import threading
import time

FLASH_CLSID = "{D27CDB6E-AE6D-11CF-96B8-444553540000}"
BROWSER_CLSID = "{8856F961-340A-11D0-A96B-00C04FD705A2}"
FLASH_PROGID = "ShockwaveFlash.ShockwaveFlash.10"
FLASH_PROGID_CURRENT = "ShockwaveFlash.ShockwaveFlash"
DRIVER_ENV = "TARNWICK_STANDIN_DRIVER"

S_OK = "0x00000000"
S_FALSE = "0x00000001"
E_NOTIMPL = "0x80004001"
E_FAIL = "0x80004005"
E_INVALIDARG = "0x80070057"
DISP_E_EXCEPTION = "0x80020009"
DISP_E_MEMBERNOTFOUND = "0x80020003"
DOCHOSTUIFLAG_NO3DBORDER = 0x4
DOCHOSTUIFLAG_SCROLL_NO = 0x8

# Colours of the stand-ins' pictures (see README.md for where they are).
FLASH_PURPLE = (48, 16, 80)
FLASH_ORANGE = (255, 140, 0)
PAGE_WHITE = (255, 255, 255)
PAGE_BLUE = (0, 70, 160)
PAGE_SCROLL_GREY = (212, 208, 200)

# INTERNETFEATURELIST values a hosting program sets on its process.
FEATURE_ZONE_ELEVATION = 1
FEATURE_WINDOW_RESTRICTIONS = 4
FEATURE_SECURITYBAND = 9
FEATURE_RESTRICT_ACTIVEXINSTALL = 10
FEATURE_RESTRICT_FILEDOWNLOAD = 12


class StandinError(Exception):
    """A command the control could not carry out, or no answer in time."""


def xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def invoke_request(name, *string_args):
    """An external-interface request, as a movie or the client writes one."""
    args = "".join("<string>%s</string>" % xml_escape(a) for a in string_args)
    return '<invoke name="%s" returntype="xml"><arguments>%s</arguments></invoke>' % (name, args)


def string_reply(text):
    """A movie function's reply holding a string."""
    return "<string>%s</string>" % xml_escape(text)


class Pending:
    """A command sent and not yet answered."""

    def __init__(self, control, command_id, name):
        self.control = control
        self.id = command_id
        self.name = name
        self._event = threading.Event()
        self._reply = None

    def _resolve(self, reply):
        self._reply = reply
        self._event.set()

    def done(self):
        return self._event.is_set()

    def wait(self, timeout=10.0):
        """The command's result; StandinError when it failed or timed out."""
        if not self._event.wait(timeout):
            raise StandinError("%s #%d: no reply to %r within %ss"
                               % (self.control.kind, self.control.instance, self.name, timeout))
        if self._reply is None:
            raise StandinError("%s #%d closed before answering %r"
                               % (self.control.kind, self.control.instance, self.name))
        if not self._reply.get("ok"):
            raise StandinError("%s #%d: %s failed: %s"
                               % (self.control.kind, self.control.instance, self.name, self._reply.get("error")))
        return self._reply.get("result", {})


class Control:
    """One stand-in control instance, connected to the server."""

    def __init__(self, server, sock, hello):
        self.server = server
        self.kind = hello.get("kind")
        self.instance = hello.get("instance")
        self.pid = hello.get("pid")
        self.exe = hello.get("exe")
        self.hello = hello
        self.journal = []  # every entry the control pushed, in arrival order
        self._sock = sock
        self._send_lock = threading.Lock()
        self._lock = threading.Condition()
        self._pending = {}
        self._next_id = 1
        self.closed = False

    def __repr__(self):
        return "<%s stand-in #%s pid %s>" % (self.kind, self.instance, self.pid)

    # -- transport -----------------------------------------------------------

    def send(self, cmd, **args):
        """Sends a command without waiting; returns a Pending."""
        with self._lock:
            if self.closed:
                raise StandinError("%r is closed" % self)
            command_id = self._next_id
            self._next_id += 1
            pending = Pending(self, command_id, cmd)
            self._pending[command_id] = pending
        message = dict(args)
        message["id"] = command_id
        message["cmd"] = cmd
        data = (json.dumps(message) + "\n").encode("utf-8")
        with self._send_lock:
            try:
                self._sock.sendall(data)
            except OSError as error:
                raise StandinError("%r: send failed: %s" % (self, error))
        return pending

    def command(self, cmd, timeout=10.0, **args):
        """Sends a command and returns its result (a dict)."""
        return self.send(cmd, **args).wait(timeout)

    def _on_message(self, message):
        kind = message.get("type")
        if kind == "reply":
            with self._lock:
                pending = self._pending.pop(message.get("id"), None)
            if pending:
                pending._resolve(message)
        elif kind == "journal":
            with self._lock:
                self.journal.append(message.get("entry", {}))
                self._lock.notify_all()
        elif kind == "bye":
            self._on_closed()

    def _on_closed(self):
        with self._lock:
            self.closed = True
            pending = list(self._pending.values())
            self._pending.clear()
            self._lock.notify_all()
        for p in pending:
            p._resolve(None)

    # -- journal -------------------------------------------------------------

    def calls(self, method=None, iface=None, obj=None, since=0):
        """Journal entries received so far, filtered; sorted by seq."""
        with self._lock:
            entries = list(self.journal)
        return sorted((e for e in entries if _matches(e, method, iface, obj, since)), key=lambda e: e.get("seq", 0))

    def wait_call(self, method, timeout=10.0, iface=None, obj=None, since=0, predicate=None):
        """Waits for a journal entry of that method (and predicate); returns it."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for entry in self.journal:
                    if _matches(entry, method, iface, obj, since) and (predicate is None or predicate(entry)):
                        return entry
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise StandinError("%r: no %s call within %ss (got %s)"
                                       % (self, method, timeout, [e.get("method") for e in self.journal]))
                self._lock.wait(left)

    def next_seq(self):
        """The seq the next journal entry will have (for since=)."""
        return self.command("journal", since=1 << 53)["next"]

    def wait_closed(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        with self._lock:
            while not self.closed:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._lock.wait(left)
        return True

    # -- commands of both kinds --------------------------------------------

    def state(self):
        return self.command("state")

    def fetch_journal(self, since=0):
        return self.command("journal", since=since)["entries"]

    def clear_journal(self):
        return self.command("clear_journal")

    # -- the player ----------------------------------------------------------

    def publish(self, name, reply="<undefined/>"):
        return self.command("publish", name=name, reply=reply)

    def publish_all(self, functions):
        return self.command("publish", functions=functions)

    def unpublish(self, name=None):
        if name is None:
            return self.command("unpublish", all=True)
        return self.command("unpublish", name=name)

    def set_version(self, version):
        """The "$version" the player reports; None makes GetVariable fail."""
        return self.command("set_version", version=version)

    def set_variable(self, name, value):
        return self.command("set_variable", name=name, value=value)

    def flashcall(self, request, timeout=10.0):
        """Fires FlashCall; returns sinks' results, return_value, calls."""
        return self.command("flashcall", timeout=timeout, request=request)

    def fscommand(self, command, args="", timeout=10.0):
        return self.command("fscommand", timeout=timeout, command=command, args=args)

    def features(self, ids=None, timeout=10.0):
        """The feature controls of the control's process, read there with
        CoInternetIsFeatureEnabled(id, GET_FEATURE_FROM_PROCESS): {id: hr},
        S_OK for on, S_FALSE for off. ids: INTERNETFEATURELIST values
        (default all)."""
        args = {} if ids is None else {"ids": list(ids)}
        reply = self.command("features", timeout=timeout, **args)
        return {int(i): hr for i, hr in zip(reply["ids"], reply["hr"])}

    # -- the browser ---------------------------------------------------------

    def navigate(self, url, frame=0, timeout=10.0, **options):
        """A navigation started by the page: BeforeNavigate2 to the host.
        Returns cancelled, pending, sinks, calls."""
        return self.command("navigate", timeout=timeout, url=url, frame=frame, **options)

    def complete(self, url=None, frame=None, document=True, timeout=10.0):
        """Completes a pending navigation (NavigateComplete2, DocumentComplete)."""
        args = {"document": document}
        if url is not None:
            args["url"] = url
        if frame is not None:
            args["frame"] = frame
        return self.command("complete", timeout=timeout, **args)

    def frame(self, url, name="", document=True, timeout=10.0):
        """A frame of the page loads url: NavigateComplete2 with the frame's
        own browser object (and DocumentComplete). Returns its index."""
        return self.command("frame", timeout=timeout, url=url, name=name, document=document)

    def new_window(self, url="", version=3, timeout=10.0, **options):
        """A pop-up of the page: NewWindow3 with url (and context, flags), or
        NewWindow2 (no address) with version=2. Returns cancelled, sinks,
        calls; nothing opens either way."""
        return self.command("newwindow", timeout=timeout, url=url, version=version, **options)

    def ui_handler(self, method, frame=0, timeout=10.0, **args):
        """Calls a method of the host's UI handler on a document."""
        return self.command("ui_handler", timeout=timeout, method=method, frame=frame, **args)

    def script_error(self, via="any", group="doc_host", command=40, frame=0, timeout=10.0):
        """A script error of the page (or of frame n's document), reported to
        the host as MSHTML does: the client site asked for IOleCommandTarget
        (via "any": QueryInterface, then QueryService; or only one of
        "query_interface", "query_service"), then QueryStatus and Exec of
        command (OLECMDID_SHOWSCRIPTERROR) in group "doc_host"
        (CGID_DocHostCommandHandler), "other" or "none" (a null group).
        Returns asked, found, hr, out, dialog, suppressed, calls."""
        return self.command("script_error", timeout=timeout, via=via, group=group, command=command,
                            frame=frame)

    def set_auto_complete(self, on):
        return self.command("set", auto_complete=on)


def _matches(entry, method, iface, obj, since):
    return ((method is None or entry.get("method") == method)
            and (iface is None or entry.get("iface") == iface)
            and (obj is None or entry.get("object") == obj)
            and entry.get("seq", 0) >= since)


class StandinServer:
    """Accepts the stand-ins' connections on a loopback port."""

    def __init__(self, host="127.0.0.1", port=0):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((host, port))
        self._listener.listen(16)
        self.host, self.port = self._listener.getsockname()
        self._lock = threading.Condition()
        self._controls = []  # ready controls, in order of arrival
        self._claimed = set()
        self._hello_callbacks = []
        self._sockets = []
        self._closing = False
        self.errors = []  # exceptions raised by hello callbacks
        threading.Thread(target=self._accept_loop, daemon=True).start()

    @property
    def address(self):
        return "%s:%d" % (self.host, self.port)

    def env(self, base=None):
        """An environment for the process under test (base or os.environ)."""
        env = dict(os.environ if base is None else base)
        env[DRIVER_ENV] = self.address
        return env

    def on_hello(self, kind, callback):
        """callback(control) runs for each new control of kind ("*": any)
        before the client gets the control back from its creation: the place
        to publish functions or set the version the client reads at once."""
        with self._lock:
            self._hello_callbacks.append((kind, callback))

    @property
    def controls(self):
        with self._lock:
            return list(self._controls)

    def wait_control(self, kind=None, timeout=15.0, predicate=None):
        """The next control of kind not returned before (in arrival order)."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for control in self._controls:
                    if id(control) in self._claimed:
                        continue
                    if (kind is None or control.kind == kind) and (predicate is None or predicate(control)):
                        self._claimed.add(id(control))
                        return control
                left = deadline - time.monotonic()
                if left <= 0:
                    raise StandinError("no %s stand-in connected within %ss (have %s)"
                                       % (kind or "any", timeout, self._controls))
                self._lock.wait(left)

    def close(self):
        with self._lock:
            self._closing = True
            sockets = list(self._sockets)
        try:
            # Wakes the accept loop: a listener closed under a waiting
            # accept would go on holding its port.
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            self._listener.close()
        except OSError:
            pass
        for s in sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _accept_loop(self):
        while True:
            try:
                sock, _ = self._listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self._lock:
                if self._closing:
                    sock.close()
                    return
                self._sockets.append(sock)
            threading.Thread(target=self._read_loop, args=(sock,), daemon=True).start()

    def _read_loop(self, sock):
        control = None
        buffer = b""
        try:
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                buffer += chunk
                while b"\n" in buffer:
                    line, buffer = buffer.split(b"\n", 1)
                    if not line.strip():
                        continue
                    message = json.loads(line.decode("utf-8"))
                    if control is None and message.get("type") == "hello":
                        control = Control(self, sock, message)
                        threading.Thread(target=self._welcome, args=(control,), daemon=True).start()
                    elif control is not None:
                        control._on_message(message)
        except (OSError, ValueError):
            pass
        finally:
            if control is not None:
                control._on_closed()
                with self._lock:
                    self._lock.notify_all()

    def _welcome(self, control):
        with self._lock:
            callbacks = [cb for kind, cb in self._hello_callbacks if kind in ("*", control.kind)]
        for callback in callbacks:
            try:
                callback(control)
            except Exception as error:  # reported, and the control still goes on
                self.errors.append(error)
        try:
            control.command("go")
        except StandinError as error:
            self.errors.append(error)
        with self._lock:
            self._controls.append(control)
            self._lock.notify_all()


# -- registration in a Wine prefix ------------------------------------------

CLASSES_KEY = r"HKEY_LOCAL_MACHINE\Software\Classes"
# Values the stand-in leaves under InprocServer32 to undo its registration.
SAVED_SERVER = "TarnwickStandinSavedServer"
SAVED_MODEL = "TarnwickStandinSavedModel"
CREATED_KEY = "TarnwickStandinCreatedKey"


def windows_path(path):
    """A Linux path as Wine sees it (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def _wine(env):
    return env.get("WINE", "/usr/lib/wine/wine64")


def _reg(env, *args, check=True):
    # Output goes to files, not pipes: Wine's service processes that a
    # command may start inherit its handles and keep a pipe open long after
    # the command itself has finished.
    for attempt in range(2):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            returncode = subprocess.run([_wine(env), "reg"] + list(args), env=env, stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=err, timeout=120).returncode
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        # On a loaded machine Wine now and then fails to find reg.exe itself
        # and falls back to the shell, which says so: that start is retried.
        if returncode == 0 or b"ShellExecuteEx failed" not in stdout + stderr or attempt:
            break
        time.sleep(1)
    if check and returncode != 0:
        raise StandinError("reg %s failed: %s %s" % (" ".join(args), stdout.decode(errors="replace"),
                                                     stderr.decode(errors="replace")))
    return subprocess.CompletedProcess(args, returncode, stdout, stderr)


def _query_values(env, key):
    """Values of a key as {name: data} ("" for the default); None if absent."""
    result = _reg(env, "query", key, check=False)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            name = "" if parts[0] == "(Default)" else parts[0]
            values[name] = parts[2] if len(parts) > 2 else ""
    return values


def _reg_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def _import(env, lines):
    text = "Windows Registry Editor Version 5.00\r\n\r\n" + "\r\n".join(lines) + "\r\n"
    handle, path = tempfile.mkstemp(suffix=".reg")
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le"))
        _reg(env, "import", windows_path(path))
    finally:
        os.unlink(path)


def _selected(flash, browser):
    return [clsid for clsid, on in ((FLASH_CLSID, flash), (BROWSER_CLSID, browser)) if on]


def register(prefix_env=None, dll_path=None, flash=True, browser=True, progid=True):
    """Registers the stand-ins in the Wine prefix of prefix_env (an
    environment with WINEPREFIX; None: os.environ) under HKLM\\Software\\Classes,
    the only place Wine 8's COM looks. Wine's own WebBrowser (ieframe.dll) is
    remembered and comes back with unregister(). progid: also the player's
    ProgID key "ShockwaveFlash.ShockwaveFlash.10" (the client itself finds a
    player by creating one); False removes it."""
    env = dict(os.environ if prefix_env is None else prefix_env)
    if dll_path is None:
        dll_path = os.path.join(env["TARNWICK_BUILD"], "standins", "tarnwick_standins.dll")
    server = windows_path(dll_path)
    lines = []
    for clsid in _selected(flash, browser):
        key = CLASSES_KEY + "\\CLSID\\" + clsid
        inproc = key + "\\InprocServer32"
        current = _query_values(env, inproc)
        lines.append("[%s]" % key)
        if clsid == FLASH_CLSID:
            lines.append("@=%s" % _reg_string("Shockwave Flash Object"))
        lines.append("[%s]" % inproc)
        lines.append("@=%s" % _reg_string(server))
        lines.append('"ThreadingModel"="Apartment"')
        already = current is not None and (SAVED_SERVER in current or CREATED_KEY in current)
        if not already:
            # Remember what was there, once: a second register() keeps the first record.
            if _query_values(env, key) is None:
                lines.append('"%s"="1"' % CREATED_KEY)
            else:
                current = current or {}
                lines.append('"%s"=%s' % (SAVED_SERVER, _reg_string(current.get("", ""))))
                lines.append('"%s"=%s' % (SAVED_MODEL, _reg_string(current.get("ThreadingModel", ""))))
        if clsid == FLASH_CLSID and progid:
            lines.append("[%s\\ProgID]" % key)
            lines.append("@=%s" % _reg_string(FLASH_PROGID))
        lines.append("")
    if flash:
        if progid:
            lines += ["[%s\\%s]" % (CLASSES_KEY, FLASH_PROGID),
                      "@=%s" % _reg_string("Shockwave Flash"),
                      "[%s\\%s\\CLSID]" % (CLASSES_KEY, FLASH_PROGID),
                      "@=%s" % _reg_string(FLASH_CLSID),
                      "[%s\\%s]" % (CLASSES_KEY, FLASH_PROGID_CURRENT),
                      "@=%s" % _reg_string("Shockwave Flash"),
                      "[%s\\%s\\CLSID]" % (CLASSES_KEY, FLASH_PROGID_CURRENT),
                      "@=%s" % _reg_string(FLASH_CLSID),
                      "[%s\\%s\\CurVer]" % (CLASSES_KEY, FLASH_PROGID_CURRENT),
                      "@=%s" % _reg_string(FLASH_PROGID), ""]
        else:
            lines += ["[-%s\\%s]" % (CLASSES_KEY, FLASH_PROGID),
                      "[-%s\\%s]" % (CLASSES_KEY, FLASH_PROGID_CURRENT),
                      "[-%s\\CLSID\\%s\\ProgID]" % (CLASSES_KEY, FLASH_CLSID), ""]
    if lines:
        _import(env, lines)


def unregister(prefix_env=None, flash=True, browser=True):
    """Undoes register(): keys the stand-ins created go; a server they
    replaced (Wine's WebBrowser) is put back."""
    env = dict(os.environ if prefix_env is None else prefix_env)
    lines = []
    for clsid in _selected(flash, browser):
        key = CLASSES_KEY + "\\CLSID\\" + clsid
        inproc = key + "\\InprocServer32"
        current = _query_values(env, inproc)
        if current is None:
            continue
        if CREATED_KEY in current:
            lines.append("[-%s]" % key)
        elif SAVED_SERVER in current:
            lines.append("[%s]" % inproc)
            if current[SAVED_SERVER]:
                lines.append("@=%s" % _reg_string(current[SAVED_SERVER]))
            else:
                lines.append("@=-")
            if current.get(SAVED_MODEL):
                lines.append('"ThreadingModel"=%s' % _reg_string(current[SAVED_MODEL]))
            else:
                lines.append('"ThreadingModel"=-')
            lines.append('"%s"=-' % SAVED_SERVER)
            lines.append('"%s"=-' % SAVED_MODEL)
        lines.append("")
    if flash:
        lines += ["[-%s\\%s]" % (CLASSES_KEY, FLASH_PROGID), "[-%s\\%s]" % (CLASSES_KEY, FLASH_PROGID_CURRENT), ""]
    if any(line for line in lines):
        _import(env, lines)


def inproc_values(prefix_env, clsid):
    """The values under the class's InprocServer32 key ("" is the default
    value: the server's path), or None when the class has none."""
    env = dict(os.environ if prefix_env is None else prefix_env)
    return _query_values(env, CLASSES_KEY + "\\CLSID\\" + clsid + "\\InprocServer32")


def registered_server(prefix_env, clsid):
    """The in-process server registered for clsid in the prefix, or None."""
    values = inproc_values(prefix_env, clsid)
    return None if values is None else values.get("")


def progid_registered(prefix_env=None):
    env = dict(os.environ if prefix_env is None else prefix_env)
    return _query_values(env, CLASSES_KEY + "\\" + FLASH_PROGID) is not None
