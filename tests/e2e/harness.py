"""End-to-end harness: the client's files in the throwaway Wine prefix, its
manifest on the loopback update server, the registry, and running
Tarnwick.exe (or copies of it) under Wine.

Processes are only ever ended by their id, and only those of this prefix that
run a program the tests placed (never Wine's own services)."""

from __future__ import annotations

import functools
import hashlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path, PureWindowsPath

from code_signing import CONFIG_NAME as CODE_SIGNING_CONFIG
from code_signing import sign_bytes, unsigned_bytes
from manifest_signing import PrivateKey, read_key_file, sign_manifest
from publish_release import UPDATE_PATH, exe_path, manifest_text
from release_number import read_release, with_release
from shell_link import ShellLink, parse_shell_link
from update_server import MANIFEST_PATH, UpdateServer

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
PUBLISH_RELEASE = Path(__file__).resolve().parents[2] / "tools" / "publish-release"

SHORTCUT_NAME = "KestruneStrathvane.lnk"
DATA_FOLDER_TAIL = r"\Ostrabyte\quellstone\Kestrune" + "\\"
NEW_EXE_NAME = "Kestrunequellstone.exe"
INSTALLED_PATH_KEY = r"HKCU\Software\Ostrabyte"
INSTALLED_PATH_VALUE = "ZTClient"
RELAUNCH_WORD = "Norvale1.0"
# The login background window's title: the publisher and the game title.
LOGIN_WINDOW_TITLE = "KestruneStrathvane"

# Wine's own trace of every process start (channel "process").
TRACE_PROCESSES = "-all,trace+process"

DEFAULT_TIMEOUT = 60.0

# The build's throwaway signing key, made when the build is configured; the
# test builds trust only its public half.
PUBLISHER_KEY_NAME = "publisher-key.pem"
# The CA of the build's throwaway code-signing certificates.
CODE_SIGNING_CA_NAME = "code-signing-ca.pem"
# Where tests that serve an executable by hand put it (a published release's
# is at exe_path(release), see Client.published_exe_path).
PUBLISHED_EXE_PATH = UPDATE_PATH + NEW_EXE_NAME


# Changed builds, signed again, by (the build's digest, release offset,
# tail): the same change is signed once per run.
_CHANGED_BUILDS: dict[tuple[str, int, bytes], bytes] = {}


class ProcessTimeout(AssertionError):
    """A program under test did not end in time; it has been killed."""


def relaunch_command_line(verb: str, path: str) -> str:
    return f'{RELAUNCH_WORD} {verb} "{path}"'


# -- processes ----------------------------------------------------------------

@dataclass
class WineProcess:
    """One program started under Wine. The unix process that wine64 starts is
    the Windows process itself, so its id is the one to end on a timeout."""

    name: str
    popen: subprocess.Popen
    log_path: Path

    @property
    def pid(self) -> int:
        return self.popen.pid

    @property
    def returncode(self) -> int | None:
        return self.popen.poll()

    def output(self) -> str:
        """Everything the program (and any child inheriting its output) wrote."""
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def wait(self, timeout: float = DEFAULT_TIMEOUT) -> int:
        """Waits for the program to end; on a timeout kills this process (and
        only it) and raises ProcessTimeout saying so."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            _kill(self.pid)
            self.popen.wait(10)
            tail = "\n".join(self.output().splitlines()[-20:])
            raise ProcessTimeout(
                f"{self.name} (pid {self.pid}) was still running after {timeout:.0f} s; "
                f"killed it.\n--- last output ---\n{tail}") from None


def process_command_line(pid: int) -> str:
    """A Wine process's command line as /proc shows it, items joined by
    spaces. Where 32-bit programs run through qemu-i386, the host sees the
    emulator and Wine's loader in front of what Wine shows: those go."""
    items = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    while len(items) > 1 and items[0].startswith(b"/") and \
            os.path.basename(items[0]).startswith((b"qemu-", b"wine")):
        items.pop(0)
    return b" ".join(items).decode(errors="replace")


# -- message boxes --------------------------------------------------------------

BOX_TITLE = "Tarnwick"  # the client's message boxes carry its executable's name


def visible_windows(name: str) -> list[str]:
    """X window ids of the visible windows named exactly name."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                            capture_output=True, text=True, timeout=10)
    return result.stdout.split()


def wait_for_box(timeout: float = 60.0, title: str = BOX_TITLE) -> str | None:
    """The first visible message box of the client (of the copy named title:
    a box carries its executable's name), or None after timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if windows := visible_windows(title):
            return windows[0]
        time.sleep(0.3)
    return None


def press(window: str, *keys: str) -> None:
    """Gives the window the keyboard focus and presses the keys."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", *keys],
                   capture_output=True, timeout=15)


def is_viewable(window: str) -> bool:
    """Whether the X window is still there and mapped."""
    result = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10)
    return result.returncode == 0 and "IsViewable" in result.stdout


def answer(box: str, *keys: str, tries: int = 4, wait: float = 8.0) -> None:
    """Presses the keys on the box until the box is gone (the box is up, so
    the client is; whether it then ends is the caller's to wait for)."""
    # Wine moves its focus only when the X focus event reaches the program: a key sent just after windowactivate can come first and be dropped; Windows focuses a new box as it is made.
    for _ in range(tries):
        press(box, *keys)
        deadline = time.monotonic() + wait
        while is_viewable(box) and time.monotonic() < deadline:
            time.sleep(0.2)
        if not is_viewable(box):
            return
    raise AssertionError(f"the box stayed up through {' '.join(keys)}")


def leave_through_boxes(process: "WineProcess", timeout: float = DEFAULT_TIMEOUT) -> int:
    """Answers the client's boxes the way a player who wants out does ("n":
    No to a question, Escape: Cancel) until the process ends; returns how
    many boxes it answered. On a timeout the process is killed and
    ProcessTimeout raised."""
    answered = 0
    deadline = time.monotonic() + timeout
    while process.returncode is None and time.monotonic() < deadline:
        if windows := visible_windows(BOX_TITLE):
            # A box still up is pressed again: Wine can drop a key that comes before its focus moves (see answer).
            press(windows[0], "n", "Escape")
            answered += 1
            time.sleep(0.5)
        else:
            time.sleep(0.3)
    process.wait(max(1.0, deadline - time.monotonic()))
    return answered


def _kill(pid: int) -> None:
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def unescape_debugstr(text: str) -> str:
    """Reverses Wine's debugstr_w quoting: L"C:\\\\a \\"b\\"" -> C:\\a "b"."""
    body = text[2:-1] if text.startswith('L"') else text[1:-1]
    out, i = [], 0
    simple = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t"}
    while i < len(body):
        ch = body[i]
        if ch == "\\" and i + 1 < len(body):
            nxt = body[i + 1]
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            if nxt == "x":
                digits = re.match(r"[0-9a-fA-F]{1,4}", body[i + 2:]).group(0)
                out.append(chr(int(digits, 16)))
                i += 2 + len(digits)
                continue
        out.append(ch)
        i += 1
    return "".join(out)


def box_texts(trace: str) -> list[str]:
    """The text of every message box in a trace with Wine's "msgbox"
    channel on (trace+msgbox), in order."""
    return [unescape_debugstr(line.split("MSGBOX_OnInit ", 1)[1].strip())
            for line in trace.splitlines() if ":msgbox:MSGBOX_OnInit " in line]


UPDATE_FAILED = "Games client update failed, please go to the official website to download the best version!"


def leave_after_update_failure(process: "WineProcess") -> None:
    """Waits for the update dialog to say its download failed (the process
    started with msgbox traces), cancels as a player who leaves does, and
    waits for the client to end by itself. Bounded generously: on a loaded
    machine a cut-off read and its one re-open can take most of a minute."""
    box = wait_for_box(timeout=150)
    assert box, "the player was not told"
    assert box_texts(process.output()) == [UPDATE_FAILED]
    answer(box, "Escape")  # Cancel: the player leaves
    process.wait(30)


def run_refused_self_install(client: "Client", target: str) -> "WineProcess":
    """Starts the copy in the data folder as the hand-over does, to install
    itself over `target` (with msgbox traces), waits for its update-failed
    box, answers it and waits for the copy and every client to end."""
    copy = client.launch(client.new_exe_win, relaunch_command_line("StartTempPathFile", target))
    box = wait_for_box(title=Path(NEW_EXE_NAME).stem, timeout=90)
    assert box, "the player was not told"
    answer(box, "Return")
    copy.wait(30)
    client.wait_for_clients_to_end()
    return copy


_CREATE_PROCESS = re.compile(
    r'CreateProcessInternalW app (L"(?:[^"\\]|\\.)*"|\S+) cmdline (L"(?:[^"\\]|\\.)*"|\S+)')


def started_processes(trace: str) -> list[tuple[str, str]]:
    """(program, command line) of every process start in a process trace,
    leaving out Wine's own helpers (the shell starts its menu builder for
    every link saved on the desktop)."""
    starts = [(unescape_debugstr(app) if app.startswith('L"') else "",
               unescape_debugstr(cmd) if cmd.startswith('L"') else "")
              for app, cmd in _CREATE_PROCESS.findall(trace)]
    return [(app, cmd) for app, cmd in starts if not app.lower().startswith("c:\\windows\\")]


# -- the prefix ---------------------------------------------------------------

class WinePrefix:
    """Paths and programs of the Wine prefix the test run started."""

    def __init__(self, prefix: Path, wine: str = WINE):
        self.prefix = Path(prefix)
        self.wine = wine

    def to_unix(self, windows_path: str) -> Path:
        path = PureWindowsPath(windows_path)
        drive = path.drive.rstrip(":").lower()
        if not drive:
            raise ValueError(f"not an absolute Windows path: {windows_path}")
        root = self.prefix / "drive_c" if drive == "c" else (self.prefix / "dosdevices" / f"{drive}:")
        return root.joinpath(*path.parts[1:])

    @functools.cached_property
    def folders(self) -> dict[str, str]:
        """TEMP, APPDATA and USERPROFILE as the prefix's programs see them."""
        names = ("TEMP", "APPDATA", "USERPROFILE")
        code, output = self.run_tool("cmd", "/c", "echo " + ";".join(f"%{n}%" for n in names))
        values = output.strip().split(";")
        if code != 0 or len(values) != len(names) or any(v.startswith("%") for v in values):
            raise RuntimeError(f"cannot read the prefix's folders: {output!r}")
        return dict(zip(names, values))

    def run_tool(self, *command: str) -> tuple[int, str]:
        """Runs one of Wine's console tools to the end: (exit code, output)."""
        # A file rather than a pipe, for the reason given in start().
        with tempfile.TemporaryFile() as output:
            code = subprocess.run([self.wine, *command], stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.STDOUT, timeout=DEFAULT_TIMEOUT).returncode
            output.seek(0)
            return code, output.read().decode(errors="replace")

    def start(self, name: str, program: str | Path, args: list[str], log_path: Path,
              debug: str | None = None, cwd: Path | None = None,
              env: dict[str, str] | None = None) -> WineProcess:
        env = dict(os.environ if env is None else env)
        if debug is not None:
            env["WINEDEBUG"] = debug
        # Output goes to a file, not a pipe: Wine's helper processes inherit
        # the descriptors and would keep a pipe open long after the program.
        with open(log_path, "ab") as log:
            popen = subprocess.Popen([self.wine, str(program), *args], stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=subprocess.STDOUT, env=env,
                                     cwd=str(cwd) if cwd else None)
        return WineProcess(name, popen, log_path)

    def processes_running_programs_under(self, folders: list[Path]) -> dict[int, str]:
        """Processes of this prefix whose program image lies in one of the
        folders (read from /proc: the mapped .exe), as pid -> image path."""
        prefix = os.path.realpath(self.prefix)
        roots = [os.path.realpath(f) for f in folders]
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            try:
                environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
                if not any(e.startswith(b"WINEPREFIX=") and
                           os.path.realpath(e[11:].decode(errors="replace")) == prefix for e in environ):
                    continue
                maps = Path(f"/proc/{pid}/maps").read_text(errors="replace")
            except (OSError, UnicodeDecodeError):
                continue
            for line in maps.splitlines():
                parts = line.split(None, 5)
                # A program whose file was deleted while it ran still counts.
                image = (parts[5] if len(parts) == 6 else "").removesuffix(" (deleted)")
                if image.lower().endswith(".exe"):
                    real = os.path.realpath(image)
                    if any(real == r or real.startswith(r + os.sep) for r in roots):
                        found[pid] = image
                        break
        return found


# -- the client ---------------------------------------------------------------

def manifest_file(values: dict[str, str]) -> bytes:
    """A manifest with exactly these [update] values in the publisher's
    order, signed or not: the tests also write tampered ones."""
    return manifest_text(**values).encode("ascii")


class Client:
    """Tarnwick.exe as the tests see it: where it keeps its files in the
    prefix, its manifest on the update server, and ways to start it."""

    def __init__(self, prefix: WinePrefix, build: Path, server: UpdateServer, work: Path,
                 exe_name: str = "Tarnwick.exe"):
        self.prefix = prefix
        self.build = Path(build)
        self.server = server
        self.work = Path(work)
        self.exe_bytes = (self.build / exe_name).read_bytes()
        self.digest = hashlib.md5(self.exe_bytes).hexdigest()
        # The release number the build carries: the client offers an update
        # only to a manifest whose release is above its own.
        self.release = read_release(self.exe_bytes)
        self.key_path = self.build / PUBLISHER_KEY_NAME
        if not self.key_path.is_file():
            raise FileNotFoundError(f"{self.key_path} is missing: the build's signing key is made when the "
                                    "build is configured, and without it no manifest the client trusts can "
                                    "be written")
        self.key = read_key_file(self.key_path, private=True)
        self.launcher = self.build / "launch_with_command_line.exe"
        self.closer = self.build / "close_window.exe"
        # The environment clients start with (None: the test run's own); a
        # test driving the stand-in controls puts the driver's address here.
        self.env: dict[str, str] | None = None
        self.built_progress_movie = (self.build / "generated" / "ProgressBar.swf").read_bytes()

        folders = prefix.folders
        self.data_folder_win = folders["APPDATA"] + DATA_FOLDER_TAIL
        self.data_folder = prefix.to_unix(self.data_folder_win)
        self.new_exe_win = self.data_folder_win + NEW_EXE_NAME
        self.version_txt = self.data_folder / "version.txt"
        self.temp_folder = prefix.to_unix(folders["TEMP"])
        self.progress_movie = self.temp_folder / "ProgressBar.swf"
        self.desktop_win = folders["USERPROFILE"] + r"\Desktop"
        self.desktop = prefix.to_unix(self.desktop_win)
        self.shortcut = self.desktop / SHORTCUT_NAME
        self._placed: list[Path] = []
        self._registry_touched = False
        self._runs = 0
        self._releases = 0
        # The build's code-signing settings: every changed build is signed
        # again, so the tests run signed executables as players get them.
        self.signing_config = self.build / CODE_SIGNING_CONFIG
        self.code_signing_ca = self.build / CODE_SIGNING_CA_NAME
        # The path the last publish() put its executable at.
        self.published_exe_path = ""

    # files

    def place(self, windows_path: str, data: bytes | None = None) -> Path:
        """Puts a copy of the client (or the given bytes) at windows_path;
        removed again by clean()."""
        target = self.prefix.to_unix(windows_path)
        top = target
        while not top.parent.exists():
            top = top.parent
        self._placed.append(top)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(self.exe_bytes if data is None else data)
        return target

    def track(self, windows_folder: str) -> Path:
        """Treats a folder that something other than place() fills (a setup
        program) as placed: programs running from it count as clients, and
        clean() removes it."""
        folder = self.prefix.to_unix(windows_folder)
        top = folder
        while not top.parent.exists():
            top = top.parent
        self._placed.append(top)
        return folder

    def shortcut_link(self) -> ShellLink:
        return parse_shell_link(self.shortcut.read_bytes())

    def desktop_leftovers(self) -> list[Path]:
        """The shortcut and the launcher Wine's menu builder makes from it, in
        the prefix's Desktop folder and in $HOME, which Wine links the
        Desktop to when there is no XDG desktop folder."""
        desktop_entry = Path(SHORTCUT_NAME).with_suffix(".desktop").name
        return [p for folder in {self.desktop, Path(os.environ["HOME"])}
                for p in (folder / SHORTCUT_NAME, folder / desktop_entry)]

    # builds, manifests and registry

    def build_bytes(self, release_offset: int = 0, tail: bytes = b"") -> bytes:
        """This build with its release number moved by release_offset (-1:
        an older build, +1: the next one) and tail after the image, which
        changes the digests but not what runs; signed again after the change."""
        made = _CHANGED_BUILDS.get((self.digest, release_offset, tail))
        if made is None:
            changed = with_release(unsigned_bytes(self.exe_bytes), self.release + release_offset) + tail
            made = _CHANGED_BUILDS[(self.digest, release_offset, tail)] = sign_bytes(changed, self.signing_config)
        return made

    @property
    def manifest_address(self) -> str:
        """Where the client fetches its manifest from, without the query:
        what a manifest for it is signed for."""
        return self.server.url(MANIFEST_PATH)

    def signed_values(self, exe: bytes | None = None, release: int | None = None,
                      key: PrivateKey | None = None, address: str | None = None, **values: str) -> dict[str, str]:
        """A manifest's values with its signature (by the build's key unless
        another is given, for the client's manifest address unless another
        is given). With exe, exever, exesha256 and exesize are exe's;
        without, exever must be given and the others are an empty file's, so
        that no download matches them. Values given win over those. The
        release is the build's next unless given."""
        if exe is not None:
            derived = {"exever": hashlib.md5(exe).hexdigest(), "exesha256": hashlib.sha256(exe).hexdigest(),
                       "exesize": str(len(exe))}
        elif "exever" in values:
            derived = {"exesha256": hashlib.sha256(b"").hexdigest(), "exesize": "0"}
        else:
            raise TypeError("signed_values needs exe or exever")
        signed = {**derived, **values, "release": str(self.release + 1 if release is None else release)}
        signed["signature"] = sign_manifest(signed, key or self.key, address or self.manifest_address)
        return signed

    def signed_manifest(self, exe: bytes | None = None, release: int | None = None,
                        key: PrivateKey | None = None, address: str | None = None, **values: str) -> bytes:
        """The manifest file of signed_values (same arguments)."""
        return manifest_file(self.signed_values(exe, release, key, address, **values))

    def serve_manifest(self, exe: bytes | None = None, release: int | None = None,
                       key: PrivateKey | None = None, address: str | None = None, **values: str) -> bytes:
        """Serves a signed manifest (see signed_values); returns its bytes.
        Anything unsigned or broken goes out through server.put."""
        return self.server.put(MANIFEST_PATH, self.signed_manifest(exe, release, key, address, **values),
                               "text/plain")

    def publish(self, exe: bytes | None = None, tree: Path | None = None, **links: str) -> Path:
        """Publishes exe (by default this build, exactly as built) with
        tools/publish-release, signed with the build's key, for the update
        server, links on the server given as paths ("/x.html"), into tree
        (by default a new one), and serves the tree; returns the tree. The
        release is the one exe carries: an update needs an older installed
        build or a newer published one. The publisher checks the code
        signature under the build's throwaway CA."""
        self._releases += 1
        folder = self.work / f"release-{self._releases}"
        folder.mkdir()
        tree = folder / "tree" if tree is None else tree
        data = self.exe_bytes if exe is None else exe
        (folder / "Tarnwick.exe").write_bytes(data)
        settings = ["[server]", f"origin = {self.server.origin}", "[links]"]
        settings += [f"{key} = {value}" for key, value in links.items()]
        (folder / "release.ini").write_text("\n".join(settings) + "\n")
        done = subprocess.run([str(PUBLISH_RELEASE), "publish", "--exe", str(folder / "Tarnwick.exe"),
                               "--settings", str(folder / "release.ini"), "--out", str(tree),
                               "--key", str(self.key_path), "--code-signing-ca", str(self.code_signing_ca)],
                              capture_output=True, text=True, timeout=DEFAULT_TIMEOUT)
        assert done.returncode == 0, f"publish-release failed: {done.stderr}"
        self.published_exe_path = exe_path(read_release(data))
        self.server.serve_folder(tree)
        return tree

    def support_events(self, pid: int) -> list[str]:
        """The events the process `pid` wrote to the data folder's log."""
        path = self.data_folder / "support.log"
        if not path.exists():
            return []
        events = []
        for line in path.read_bytes().decode("utf-8").split("\r\n"):
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] == f"[{pid}]":
                events.append(parts[2])
        return events

    def manifest_requests(self) -> list[dict]:
        return self.server.requests(MANIFEST_PATH)

    def set_installed_path(self, path: str) -> None:
        self._registry_touched = True
        code, output = self.prefix.run_tool("reg", "add", INSTALLED_PATH_KEY, "/v", INSTALLED_PATH_VALUE,
                                            "/t", "REG_SZ", "/d", path, "/f")
        assert code == 0, f"reg add failed: {output}"

    # running

    def start(self, windows_exe: str, args: list[str] = (), trace_processes: bool = False) -> WineProcess:
        """Starts a placed program the way the shell would (its path first)."""
        return self._start(PureWindowsPath(windows_exe).name, windows_exe, list(args), trace_processes,
                           cwd=self.prefix.to_unix(windows_exe).parent)

    def run(self, windows_exe: str, args: list[str] = (), timeout: float = DEFAULT_TIMEOUT,
            trace_processes: bool = False) -> WineProcess:
        """Starts the program and waits for it to end; a login window it
        opens is closed, as a player closing it would."""
        process = self.start(windows_exe, args, trace_processes)
        self.finish(process, timeout)
        return process

    # the login window

    def close_login_windows(self, wait: float = 0.0) -> int:
        """Posts WM_CLOSE to every login window of the prefix, waiting up to
        `wait` seconds for one to appear; returns how many there were."""
        code, output = self.prefix.run_tool(str(self.closer), LOGIN_WINDOW_TITLE, str(int(wait * 1000)))
        lines = output.strip().splitlines()
        return int(lines[-1]) if code in (0, 1) and lines and lines[-1].isdigit() else 0

    def finish(self, process: WineProcess, timeout: float = DEFAULT_TIMEOUT) -> int:
        """Waits for `process` to end (a client, or the launcher waiting for
        one) while closing the login windows that appear meanwhile: the
        login stays open until the player logs in or closes it. On a timeout
        the process is killed and ProcessTimeout raised."""
        deadline = time.monotonic() + timeout
        while process.returncode is None and time.monotonic() < deadline:
            self.close_login_windows(wait=1.0)
            try:
                process.popen.wait(0.3)
            except subprocess.TimeoutExpired:
                pass
        return process.wait(max(1.0, deadline - time.monotonic()))

    def launch(self, windows_exe: str, command_line: str, wait: bool = True,
               trace_processes: bool = False) -> WineProcess:
        """Starts windows_exe with exactly command_line (the program named
        separately, as one instance starts another). With wait, the returned
        launcher ends when the program does, with its exit code."""
        args = ([] if wait else ["--no-wait"]) + [windows_exe, command_line]
        return self._start(f"{PureWindowsPath(windows_exe).name} via launcher", self.launcher, args,
                           trace_processes, cwd=self.work)

    def _start(self, name, program, args, trace_processes, cwd) -> WineProcess:
        self._runs += 1
        log = self.work / f"wine-{self._runs}.log"
        return self.prefix.start(name, program, args, log,
                                 debug=TRACE_PROCESSES if trace_processes else None, cwd=cwd, env=self.env)

    def running_clients(self) -> dict[int, str]:
        """Processes running anything the test placed (copies of the client)."""
        return self.prefix.processes_running_programs_under(self._placed + [self.data_folder])

    def wait_for_clients_to_end(self, timeout: float = DEFAULT_TIMEOUT, close_login: bool = True) -> None:
        """Waits until no placed program runs any more, closing (unless told
        not to) the login windows they open; on a timeout kills those still
        running and raises ProcessTimeout naming them."""
        deadline = time.monotonic() + timeout
        while (running := self.running_clients()) and time.monotonic() < deadline:
            if close_login:
                self.close_login_windows(wait=0.5)
            time.sleep(0.2)
        if running:
            for pid in running:
                _kill(pid)
            raise ProcessTimeout(f"still running after {timeout:.0f} s, killed: {running}")

    # between tests

    def clean(self) -> dict[int, str]:
        """Ends leftover client processes (returned, so the caller can report
        them) and removes everything a client run leaves behind."""
        leftovers = self.running_clients()
        for pid in leftovers:
            _kill(pid)
        if leftovers:
            time.sleep(0.5)
        shutil.rmtree(self.prefix.to_unix(self.prefix.folders["APPDATA"] + r"\Ostrabyte"),
                      ignore_errors=True)
        for path in (self.progress_movie, *self.desktop_leftovers()):
            path.unlink(missing_ok=True)
        for path in self._placed:
            if path.is_dir():
                shutil.rmtree(path, ignore_errors=True)
            else:
                path.unlink(missing_ok=True)
        self._placed.clear()
        if self._registry_touched:
            self.prefix.run_tool("reg", "delete", INSTALLED_PATH_KEY, "/f")
            self._registry_touched = False
        return leftovers
