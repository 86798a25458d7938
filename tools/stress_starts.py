"""Starts the installed client many times in a row under Wine and names every
start that stalls (see tools/stress-starts, which prepares the prefix, the
display and the two cores, and README "Stress").

Each start is served by the loopback update server: a signed manifest of the
installed build (the start goes to the login), or, every tenth start, a later
signed release (the update dialog, the download, the hand-over and the new
build at its login). The login is then closed as a player does: the close
button, then OK in its box. A stall is a start with no login within
--login-timeout seconds or a client still running --close-timeout seconds
after the close; its support log, Wine output and a backtrace of every thread
of every client process still running (taken before they are ended: gdb's
with a scan of the Windows stacks in stacks.txt, winedbg's in
backtraces.txt) go to OUT/<n>/. Every wait is bounded."""

from __future__ import annotations

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path, PureWindowsPath

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "tools"), str(ROOT / "tests" / "e2e"), str(ROOT / "standins")]

import standin  # noqa: E402
from harness import LOGIN_WINDOW_TITLE, Client, WinePrefix  # noqa: E402
from code_signing import sign_bytes, unsigned_bytes  # noqa: E402
from pe_stacks import thread_stacks  # noqa: E402
from release_number import read_release, with_release  # noqa: E402
from update_server import MANIFEST_PATH, UpdateServer  # noqa: E402

INSTALLED = r"C:\Games\Strathvane\Tarnwick.exe"
QUIT_BOX_TITLE = "Quit?"
# The close button in the login dialog's client area (the strip's last slot).
CLOSE_BUTTON = (745, 110)
UPDATE_EVERY = 10
X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"
COMMAND_TIMEOUT = 15.0
# winedbg attaches by starting a thread in the process, which waits for ever
# where the loader lock is held for good (see pe_stacks.py).
BACKTRACE_TIMEOUT = 30.0


def run(*command: str, timeout: float = COMMAND_TIMEOUT, given: str | None = None) -> str:
    """A helper program's output (given: its input); what it wrote so far
    when it did not finish in time, and then it is ended. Files, not pipes:
    a Wine program's helpers inherit the descriptors and may outlive it."""
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as source:
        source.write((given or "").encode())
        source.seek(0)
        process = subprocess.Popen(command, stdin=source, stdout=output, stderr=subprocess.DEVNULL)
        try:
            process.wait(timeout)
            late = ""
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
            late = f"\n(stopped after {timeout:.0f} s)\n"
        output.seek(0)
        return output.read().decode(errors="replace") + late


def windows_of(pid: int, title: str) -> list[str]:
    """Visible X windows named exactly title that belong to the process."""
    found = run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").split()
    return [w for w in found if run("xdotool", "getwindowpid", w).strip() == str(pid)]


def window_geometry(window: str) -> tuple[int, int, int, int] | None:
    values = dict(re.findall(r"^(\w+)=(\d+)$", run("xdotool", "getwindowgeometry", "--shell", window), re.M))
    try:
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
    except KeyError:
        return None


def kill(pid: int) -> None:
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Stress:
    def __init__(self, args: argparse.Namespace, client: Client, out: Path):
        self.args = args
        self.client = client
        self.out = out
        self.installed = client.place(INSTALLED)
        self.stalls: list[str] = []
        self.served_release = 0
        self.env = dict(os.environ)
        if args.trace:
            self.env["WINEDEBUG"] = args.trace
        client.env = self.env
        # Wine places and frames every window itself, as Windows does: with
        # the window manager placing them, a login dialog mapped at the
        # moment its position changed once came up in the screen's corner,
        # away from its background (README "Stress").
        for name in ("Managed", "Decorated"):
            code, output = client.prefix.run_tool("reg", "add", X11_DRIVER_KEY, "/v", name, "/t", "REG_SZ",
                                                  "/d", "N", "/f")
            if code != 0:
                raise SystemExit(f"cannot set the X11 driver's {name}: {output}")
        client.server.put("/login.html", "<html><body>login</body></html>", "text/html")
        client.server.put("/notice.html", "<html><body>notice</body></html>", "text/html")

    # one start

    def start_once(self, n: int) -> None:
        update = n % UPDATE_EVERY == 0
        current = self.installed.read_bytes()
        # Never below a release already served: after an update that did not
        # finish, the client keeps the later manifest and refuses a rollback.
        release = max(read_release(current), self.served_release)
        if update:
            release += 1
            # A changed file is signed again, as every build players get is.
            expected = sign_bytes(with_release(unsigned_bytes(current), release), self.client.signing_config)
            self.client.server.remove(MANIFEST_PATH)
            self.client.publish(expected, noticeweb="/notice.html", loginweb="/login.html")
        else:
            expected = current
            self.client.serve_manifest(exe=current, release=release, loginweb=self.client.server.url("/login.html"))
        self.served_release = release
        kind = "update" if update else "login"

        began = time.monotonic()
        first = self.client.start(INSTALLED)
        login = self.wait_for_login(first.pid, expected, update, began + self.args.login_timeout)
        if login is None:
            why = (f"no login of the new build within {self.args.login_timeout:.0f} s" if update
                   else f"no login within {self.args.login_timeout:.0f} s")
            self.stall(n, kind, why, first)
            return
        pid, window = login
        shown = time.monotonic() - began

        closed = time.monotonic()
        deadline = closed + self.args.close_timeout
        problem = self.close(window, pid, deadline)
        while not problem and self.client.running_clients() and time.monotonic() < deadline:
            time.sleep(0.1)
        if not problem and self.client.running_clients():
            problem = f"still running {self.args.close_timeout:.0f} s after the close"
        if problem:
            self.stall(n, kind, problem, first)
            return
        try:
            first.popen.wait(5)
        except subprocess.TimeoutExpired:
            self.stall(n, kind, "the started process outlived its client", first)
            return
        print(f"start {n} ({kind}): login after {shown:.1f} s, ended {time.monotonic() - closed:.1f} s "
              f"after the close", flush=True)

    def wait_for_login(self, first_pid: int, expected: bytes, update: bool,
                       deadline: float) -> tuple[int, str] | None:
        """(pid, window) of the login of the build expected: the started
        process's own, or for an update the installed new build's."""
        while time.monotonic() < deadline:
            for pid, image in self.client.running_clients().items():
                if update and (pid == first_pid or not image.lower().endswith("tarnwick.exe")):
                    continue
                if not update and pid != first_pid:
                    continue
                for window in windows_of(pid, LOGIN_WINDOW_TITLE):
                    if self.login_dialog_up(pid, window) and (not update or self.installed.read_bytes() == expected):
                        return pid, window
            time.sleep(0.2)
        return None

    def login_dialog_up(self, pid: int, window: str) -> bool:
        # The background window carries the login dialog, a colour-keyed
        # popup of the same process and place that has no title.
        place = window_geometry(window)
        return place is not None and any(
            other != window and window_geometry(other) == place
            for other in run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split())

    def close(self, window: str, pid: int, deadline: float) -> str | None:
        """Clicks the close button and OKs its box; a problem, or None."""
        geometry = window_geometry(window)
        if geometry is None:
            return "the login window went away before the close"
        x, y = geometry[0] + CLOSE_BUTTON[0], geometry[1] + CLOSE_BUTTON[1]
        # Onto the button from beside it, as a hand does.
        run("xdotool", "mousemove", "--sync", str(x - 40), str(y + 40))
        time.sleep(0.1)
        run("xdotool", "mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)
        run("xdotool", "click", "1")
        while time.monotonic() < deadline:
            if boxes := windows_of(pid, QUIT_BOX_TITLE):
                # Wine places its windows itself here, so the window manager
                # cannot activate the box: it is given the focus directly.
                run("xdotool", "windowfocus", "--sync", boxes[0], "key", "Return")
                return None
            time.sleep(0.2)
        return f"no {QUIT_BOX_TITLE!r} box within {self.args.close_timeout:.0f} s of the close click"

    # a stall

    def stall(self, n: int, kind: str, why: str, first) -> None:
        folder = self.out / str(n)
        folder.mkdir(parents=True, exist_ok=True)
        running = self.client.running_clients()
        lines = [f"start {n} ({kind}): {why}", f"client processes still running: {running}",
                 f"the started process: {'running' if first.returncode is None else f'ended, exit code {first.returncode}'}"]
        for pid in running:
            for window in run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
                lines.append(f"window {window} of {pid}: {run('xdotool', 'getwindowname', window).strip()!r} "
                             f"at {window_geometry(window)}")
        (folder / "what.txt").write_text("\n".join(lines) + "\n")
        # gdb first: it runs nothing in the process, so it cannot hang on
        # the process's own locks as winedbg's attach can.
        (folder / "stacks.txt").write_text("".join(f"=== process {pid} ({image})\n{thread_stacks(pid)}"
                                                   for pid, image in running.items()))
        (folder / "backtraces.txt").write_text(self.backtraces(running))
        log = self.client.data_folder / "support.log"
        if log.exists():
            shutil.copy(log, folder / "support.log")
        for wine_log in self.client.work.glob("wine-*.log"):
            shutil.copy(wine_log, folder / wine_log.name)
        for pid in {*running, first.pid}:
            kill(pid)
        try:
            first.popen.wait(10)
        except subprocess.TimeoutExpired:
            print(f"start {n}: the started process {first.pid} did not end when killed", flush=True)
        self.stalls.append(f"start {n} ({kind}): {why}")
        print(f"start {n} ({kind}): STALL, {why}; kept in {folder}", flush=True)

    def backtraces(self, running: dict[int, str]) -> str:
        """winedbg's backtrace of every thread of each Windows process of the
        prefix that runs one of the client's images: the thread list first,
        then one attach with a backtrace per thread (`bt all` would attach to
        every process of the prefix)."""
        wine = self.client.prefix.wine
        listing = run(wine, "winedbg", "--command", "info thread", timeout=BACKTRACE_TIMEOUT)
        names = {Path(image).name.lower() for image in running.values()}
        threads: dict[str, tuple[str, list[str]]] = {}
        current = None
        for line in listing.splitlines():
            if match := re.match(r"^([0-9a-f]{8}) (?:\(D\) )?(.+?)\s*$", line):
                name = PureWindowsPath(match.group(2)).name.lower()
                current = match.group(1) if name in names else None
                if current:
                    threads[current] = (match.group(2), [])
            elif current and (match := re.match(r"^\s+([0-9a-f]{8})\s", line)):
                threads[current][1].append(match.group(1))
        text = ["=== info thread", listing]
        for wpid, (name, tids) in threads.items():
            # Commands on the standard input: the 32-bit winedbg cannot open
            # a --file here.
            commands = [f"attach 0x{wpid}", *(f"bt 0x{tid}" for tid in tids), "detach", "quit"]
            text += [f"=== {name} (Windows process 0x{wpid}, threads {' '.join(tids)})",
                     run(wine, "winedbg", given="\n".join(commands) + "\n", timeout=BACKTRACE_TIMEOUT)]
        return "\n".join(text) + "\n"


def build_port(build: Path) -> int:
    cache = (build / "CMakeCache.txt").read_text()
    match = re.search(r"^UPDATE_SERVER_ORIGIN:\w+=http://127\.0\.0\.1:(\d+)\s*$", cache, re.M)
    if not match:
        raise SystemExit(f"{build} was not configured for a loopback update server (UPDATE_SERVER_ORIGIN)")
    return int(match.group(1))


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--trace", default="")
    parser.add_argument("--login-timeout", type=float, default=20.0)
    parser.add_argument("--close-timeout", type=float, default=10.0)
    args = parser.parse_args(argv)
    # A stop from outside (timeout) still ends the clients and the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    out = args.out
    out.mkdir(parents=True, exist_ok=True)
    # Only what an earlier run left: its numbered stall folders.
    for earlier in out.iterdir():
        if earlier.is_dir() and earlier.name.isdigit():
            shutil.rmtree(earlier)
    work = Path(tempfile.mkdtemp(prefix="tarnwick-stress."))
    server = UpdateServer(port=build_port(args.build), log_path=work / "requests.jsonl")
    stress = None
    try:
        server.start()
        standin.register(flash=True, browser=True, progid=True,
                         dll_path=str(args.build / "standins" / "tarnwick_standins.dll"))
        client = Client(WinePrefix(Path(os.environ["WINEPREFIX"]), os.environ.get("WINE", "/usr/lib/wine/wine64")),
                        args.build, server, work)
        stress = Stress(args, client, out)
        for n in range(1, args.count + 1):
            stress.start_once(n)
            for wine_log in work.glob("wine-*.log"):
                wine_log.unlink()
    finally:
        if stress:
            for pid in stress.client.running_clients():
                kill(pid)
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    for line in stress.stalls:
        print(line)
    print(f"{args.count} starts, {len(stress.stalls)} stalls")
    return 1 if stress.stalls else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
