#!/usr/bin/env python3
"""The benchmarks behind tools/bench: each figure of the client measured
beside its reference in the same run, one line each with their ratio.

  digest    CMD5Checksum::GetFileMD5 (md5_bench.exe) against md5sum, MB/s
  download  the download worker (download_bench.exe, WinINet) against curl,
            both fetching the same file from the same loopback server, MB/s
  memory    peak working set of download_bench.exe after a 256 MB download
            against the same after a 16 MB one; the goal is on the growth
  start-up  Tarnwick.exe with the stand-in controls, from start to its login
            window being on the screen, against the floor program (the
            login picture as a layered window with a second dialog over it,
            no controls, no start-up check) started the same way; the bare
            dialog's figure is a detail
  endurance the game window's process: private bytes, GDI and USER objects
            and kernel handles before and after 100,000 movie calls, 100,000
            clock-timer messages and 1,000 hide-and-show cycles; the goal is
            no growth beyond noise. The same cycles of a bare dialog are the
            reference: what they grow is the platform's own

Needs a started Wine environment (tools/wine-env.sh), TARNWICK_TEST_PORT
(the port the build's update server origin names) and the windows-x64 build.
Prints; never judges a run by its timings (the last column only says whether
the goal was met)."""

from __future__ import annotations

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
for folder in (ROOT / "tests" / "e2e", ROOT / "standins", ROOT / "tools"):
    sys.path.insert(0, str(folder))

from harness import LOGIN_WINDOW_TITLE, Client, WinePrefix  # noqa: E402
from update_server import UpdateServer  # noqa: E402

MB = 1024 * 1024
BARE_TITLE = "Tarnwick bench dialog"  # bare_dialog.rc
CLIENT_EXE = r"C:\Games\Strathvane\Tarnwick.exe"
BARE_EXE = r"C:\Games\Bench\bare_dialog.exe"
LINKED_EXE = r"C:\Games\Bench\bare_dialog_linked.exe"
LAYERED_EXE = r"C:\Games\Bench\layered_dialog_linked.exe"
LOGIN_PAGE = "/login.html"
RUN_TIMEOUT = 300.0


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def random_file(path: Path, size: int) -> None:
    with open(path, "wb") as out:
        left = size
        while left:
            piece = min(left, 4 * MB)
            out.write(os.urandom(piece))
            left -= piece


def line(name: str, client: str, reference: str, ratio: float, goal: str, met: bool) -> None:
    print(f"{name:<9} client {client:<22} reference {reference:<28} ratio {ratio:6.2f}  "
          f"goal {goal:<16} {'met' if met else 'NOT MET'}", flush=True)


def detail(text: str) -> None:
    print(f"          {text}", flush=True)


def run(command: list[str], timeout: float = RUN_TIMEOUT) -> str:
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout.replace("\r", "")


# -- digest ---------------------------------------------------------------------

def md5sum_run(path: Path) -> tuple[float, float, str]:
    """(wall seconds, processor seconds, digest) of one md5sum run."""
    start = time.perf_counter()
    process = subprocess.Popen(["md5sum", str(path)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    output = process.stdout.read().decode()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"md5sum failed ({process.returncode})")
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime, output.split()[0]


def bench_digest(args, work: Path) -> None:
    """Both digest the same cached file. The figure is processor time (user
    and kernel): the work each does, which holds still when other processes
    share the machine; wall-clock figures are given beside it."""
    data = work / "digest.bin"
    random_file(data, args.mb * MB)
    size = data.stat().st_size
    reference = md5sum_run(data)[2]  # also brings the file into the page cache
    theirs, ours = [], []
    for _ in range(args.runs):
        theirs.append(md5sum_run(data)[:2])
        wall, cpu, digest = run([args.wine, str(args.build / "bench" / "md5_bench.exe"),
                                 windows_path(data)]).split()
        if digest != reference:
            raise RuntimeError(f"digests differ: md5sum {reference}, client {digest}")
        ours.append((float(wall), float(cpu)))
    data.unlink()
    rate = lambda seconds: size / seconds / MB  # noqa: E731
    a, b = rate(min(c for _, c in ours)), rate(min(c for _, c in theirs))
    line("digest", f"{a:.0f} MB/s", f"{b:.0f} MB/s (md5sum)", a / b, "ratio >= 1.0", a / b >= 1.0)
    wa, wb = rate(min(w for w, _ in ours)), rate(min(w for w, _ in theirs))
    detail(f"{args.mb} MB cached file, best of {args.runs}, processor time; wall clock {wa:.0f} vs "
           f"{wb:.0f} MB/s (ratio {wa / wb:.2f}); GetFileMD5 timed inside its process under Wine")


# -- download and memory ------------------------------------------------------------

def client_download(args, url: str, dest: Path) -> dict:
    fields = run([args.wine, str(args.build / "bench" / "download_bench.exe"), url, windows_path(dest)]).split()
    seconds, received, end, reports, peak, start_ws = fields
    return {"seconds": float(seconds), "received": int(received), "end": int(end), "reports": int(reports),
            "peak": int(peak), "start": int(start_ws)}


def curl_download(url: str, dest: Path) -> float:
    return float(run(["curl", "-s", "-S", "-o", str(dest), "-w", "%{time_total}", url]))


def bench_download(args, server: UpdateServer, work: Path) -> None:
    big = os.urandom(args.mb * MB)
    small = big[:16 * MB]
    server.put("/bench/big.bin", big, "application/octet-stream")
    server.put("/bench/small.bin", small, "application/octet-stream")
    url_big, url_small = server.url("/bench/big.bin"), server.url("/bench/small.bin")
    big_digest = hashlib.md5(big).hexdigest()
    dest = work / "download.bin"

    curl_times, client_runs = [], []
    curl_download(url_big, dest)  # first touches of the server and the file
    for _ in range(args.runs):
        curl_times.append(curl_download(url_big, dest))
        if dest.stat().st_size != len(big):
            raise RuntimeError(f"curl fetched {dest.stat().st_size} of {len(big)} bytes")
        dest.unlink()
        result = client_download(args, url_big, dest)
        if result["received"] != len(big) or hashlib.md5(dest.read_bytes()).hexdigest() != big_digest:
            raise RuntimeError(f"the worker's download differs from the file served: {result}")
        client_runs.append(result)
        dest.unlink()
    ours = len(big) / min(r["seconds"] for r in client_runs) / MB
    theirs = len(big) / min(curl_times) / MB
    line("download", f"{ours:.0f} MB/s", f"{theirs:.0f} MB/s (curl)", ours / theirs, "ratio >= 0.9",
         ours / theirs >= 0.9)
    detail(f"{args.mb} MB from the loopback update server, best of {args.runs}, both writing the file; "
           f"the worker's reports (one per read, merged) reached the UI thread "
           f"{min(r['reports'] for r in client_runs)} to {max(r['reports'] for r in client_runs)} times")

    small_runs = []
    for _ in range(args.runs):
        result = client_download(args, url_small, dest)
        if result["received"] != len(small):
            raise RuntimeError(f"the 16 MB download ended short: {result}")
        small_runs.append(result)
        dest.unlink()
    peak_big = max(r["peak"] for r in client_runs)
    peak_small = min(r["peak"] for r in small_runs)
    growth = (peak_big - peak_small) / MB
    line("memory", f"{peak_big / MB:.1f} MB at {args.mb} MB", f"{peak_small / MB:.1f} MB at 16 MB",
         peak_big / peak_small, "growth < 5 MB", growth < 5)
    detail(f"peak working set of the downloading process (GetProcessMemoryInfo; Wine reads the "
           f"process's VmHWM); growth {growth:.1f} MB = largest {args.mb} MB peak less smallest 16 MB peak; "
           f"{min(r['start'] for r in client_runs) / MB:.1f} MB before the download")


# -- start-up --------------------------------------------------------------------

def visible(title: str) -> bool:
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True, timeout=10)
    return bool(found.stdout.split())


def time_to_window(client: Client, exe_win: str, title: str, timeout: float = 60.0,
                   args: list[str] = ()) -> float:
    """Seconds from starting the program to its window named `title` being
    mapped; the program is then asked to close, as a click on its close box
    would."""
    start = time.perf_counter()
    process = client.start(exe_win, list(args))
    while not visible(title):
        if process.returncode is not None:
            raise RuntimeError(f"{exe_win} ended before its window appeared:\n{process.output()[-2000:]}")
        if time.perf_counter() - start > timeout:
            process.wait(0)  # kills it and says so
        time.sleep(0.01)
    seconds = time.perf_counter() - start
    deadline = time.monotonic() + 30
    while process.returncode is None and time.monotonic() < deadline:
        client.prefix.run_tool(str(client.closer), title, "0")
        try:
            process.popen.wait(1.0)
        except subprocess.TimeoutExpired:
            pass
    process.wait(5)
    return seconds


# Wine's desktop-integration helper, which Wine starts at every shortcut save
# (Windows has nothing like it), competes for the cores while the client
# starts: every program of the start-up figure runs without it.
NO_MENU_BUILDER = "winemenubuilder.exe=d"


def without_menu_builder(overrides: str) -> str:
    """`overrides` (a WINEDLLOVERRIDES value) with winemenubuilder.exe off."""
    kept = [entry for entry in overrides.split(";")
            if entry.strip() and entry.split("=")[0].strip().lower() != "winemenubuilder.exe"]
    return ";".join(kept + [NO_MENU_BUILDER])


def serve_current_manifest(args, client: Client, server: UpdateServer) -> None:
    """A manifest naming the running build and its own release, signed with
    the build's throwaway key for the client's manifest address: a build
    with keys goes to the login only with a manifest that verifies there."""
    client.serve_manifest(client.exe_bytes, release=client.release, exeurl=server.url("/files/Tarnwick.exe"),
                          loginweb=server.url(LOGIN_PAGE))


def bench_startup(args, server: UpdateServer, work: Path) -> None:
    import standin

    prefix = WinePrefix(Path(os.environ["WINEPREFIX"]), wine=args.wine)
    client = Client(prefix, args.build, server, work)
    client.env = dict(os.environ, WINEDLLOVERRIDES=without_menu_builder(os.environ.get("WINEDLLOVERRIDES", "")))
    client.clean()
    standin.register(dll_path=str(args.build / "standins" / "tarnwick_standins.dll"))
    try:
        client.place(CLIENT_EXE)
        client.place(BARE_EXE, (args.build / "bench" / "bare_dialog.exe").read_bytes())
        client.place(LINKED_EXE, (args.build / "bench" / "bare_dialog_linked.exe").read_bytes())
        client.place(LAYERED_EXE, (args.build / "bench" / "layered_dialog_linked.exe").read_bytes())
        server.put(LOGIN_PAGE, "<html><body>login</body></html>", "text/html")
        # The current version: the start goes through the check to the login.
        serve_current_manifest(args, client, server)
        # One start each first: the shortcut, the data folder and the
        # libraries in the page cache, as on any start after the first.
        time_to_window(client, CLIENT_EXE, LOGIN_WINDOW_TITLE)
        time_to_window(client, BARE_EXE, BARE_TITLE)
        time_to_window(client, LINKED_EXE, BARE_TITLE)
        time_to_window(client, LAYERED_EXE, BARE_TITLE)
        time_to_window(client, LAYERED_EXE, BARE_TITLE, args=["child"])
        ours, theirs, linked, layered, layered_child = [], [], [], [], []
        for _ in range(args.starts):
            ours.append(time_to_window(client, CLIENT_EXE, LOGIN_WINDOW_TITLE))
            theirs.append(time_to_window(client, BARE_EXE, BARE_TITLE))
            linked.append(time_to_window(client, LINKED_EXE, BARE_TITLE))
            layered.append(time_to_window(client, LAYERED_EXE, BARE_TITLE))
            layered_child.append(time_to_window(client, LAYERED_EXE, BARE_TITLE, args=["child"]))
    finally:
        client.clean()
        standin.unregister()
    a, b = statistics.median(ours), statistics.median(theirs)
    e = statistics.median(layered_child)
    line("start-up", f"{a * 1000:.0f} ms", f"{e * 1000:.0f} ms (floor)", a / e, "ratio <= 1.2", a / e <= 1.2)
    detail(f"start to visible window under Wine, median of {args.starts} starts each; client "
           f"{min(ours) * 1000:.0f}-{max(ours) * 1000:.0f} ms; floor: the login picture as a layered window "
           f"with a second, ordinary dialog shown over it, as the login dialog is (no controls, no start-up "
           f"check), {min(layered_child) * 1000:.0f}-{max(layered_child) * 1000:.0f} ms")
    detail(f"all programs run with WINEDLLOVERRIDES={client.env['WINEDLLOVERRIDES']}: no winemenubuilder.exe "
           f"(Wine's desktop-integration helper, started at every shortcut save; Windows has none); the "
           f"client still writes its shortcut at every start")
    detail(f"against the bare dialog: client ratio {a / b:.2f}, floor ratio {e / b:.2f}; bare dialog "
           f"{b * 1000:.0f} ms ({min(theirs) * 1000:.0f}-{max(theirs) * 1000:.0f} ms)")
    c = statistics.median(linked)
    detail(f"the bare dialog linked like the client (its libraries, its manifest): {c * 1000:.0f} ms, "
           f"ratio {c / b:.2f}; what the client does itself: {(a - c) * 1000:.0f} ms")
    d = statistics.median(layered)
    detail(f"that dialog showing the login picture as its layered window (GDI+ started, the PNG "
           f"decoded, one layered render; no second dialog): {d * 1000:.0f} ms, ratio {d / b:.2f}")


# -- endurance ------------------------------------------------------------------

ENDURANCE_TITLE = "Tarnwick endurance realm"
GAME_MOVIE = "/game/Main.swf"
# What the movie asks of the bridge, in turn: the title, the clock and the
# version, none of which opens a window or ends the game.
MOVIE_CALLS = (("SetTitleText", ENDURANCE_TITLE), ("SyncDesktopTimer", "90000"),
               ("SetVerText", "1.0.0"), ("SetTitleText", ENDURANCE_TITLE + " "))
# Growth within these counts as noise: the heap keeps pages it has had, and
# Wine's server hands out handles in its own time.
NOISE_BYTES = 1 * MB
NOISE_HANDLES = 16


def probe(args, *command: str, timeout: float = 900.0) -> str:
    exe = args.build / "bench" / "endurance_probe.exe"
    return run([args.wine, str(exe), *command], timeout=timeout).strip()


def measure(args, pid: int, unix_pid: int) -> dict:
    words = probe(args, "measure", str(pid)).split()
    figures = {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)}
    # Wine reports no private bytes for another process: the Wine process's
    # anonymous resident memory (heap, stacks) on Linux stands in for them.
    status = Path(f"/proc/{unix_pid}/status").read_text()
    figures["anon"] = sum(int(l.split()[1]) * 1024 for l in status.splitlines()
                          if l.startswith(("RssAnon:", "VmSwap:")))
    return figures


def movie_calls(flash, count: int, window: int = 200) -> None:
    """Fires the FlashCall events through the stand-in, keeping `window` of
    them in flight; each is handled by the game's bridge before its reply."""
    in_flight = []
    for i in range(count):
        name, value = MOVIE_CALLS[i % len(MOVIE_CALLS)]
        in_flight.append(flash.send("flashcall", request=standin_request(name, value)))
        if len(in_flight) >= window:
            for pending in in_flight:
                pending.wait(60.0)
            in_flight.clear()
            settle_journals(flash)
    for pending in in_flight:
        pending.wait(60.0)
    settle_journals(flash)


def standin_request(name: str, value: str) -> str:
    import standin
    return standin.invoke_request(name, value)


def settle_journals(flash) -> None:
    """Drops the stand-in's journal on both ends: it lives in the game's
    process and would otherwise count as the client's growth."""
    flash.command("clear_journal", timeout=60.0)
    flash.journal.clear()


def toggle_cycles(args, flash, window: str, cycles: int, chunk: int = 100) -> str:
    """Hides and shows the game window `cycles` times, dropping the stand-in's
    journal after every `chunk`, as movie_calls does: each cycle journals two
    sound calls, and a journal of thousands held to the end would raise the
    heap's high-water mark, which it keeps."""
    done = 0
    while done < cycles:
        step = min(chunk, cycles - done)
        probe(args, "toggles", window, str(step))
        settle_journals(flash)
        done += step
    return f"cycles {done}"


def endurance_lines(phase: str, before: dict, after: dict) -> None:
    key, name = "private", "private bytes"
    if before["private"] == 0:
        key, name = "anon", "anonymous resident memory (Linux RssAnon + VmSwap of the Wine process)"
        detail(f"{phase}: private bytes: not reported by this platform (Wine gives 0); measured instead: {name}")
    grew = after[key] - before[key]
    line("endurance", f"{after[key] / MB:.1f} MB after", f"{before[key] / MB:.1f} MB before",
         after[key] / before[key], "growth < 1 MB", grew < NOISE_BYTES)
    detail(f"{phase}: {name} {grew / MB:+.2f} MB ({grew:+d} bytes)")
    if before["handles"] > 0:
        detail(f"{phase}: kernel handles {before['handles']} -> {after['handles']} "
               f"({after['handles'] - before['handles']:+d}; noise below {NOISE_HANDLES}: "
               f"{'met' if after['handles'] - before['handles'] < NOISE_HANDLES else 'NOT MET'})")
    else:
        detail(f"{phase}: kernel handles: not reported by this platform (GetProcessHandleCount gives 0)")
    for key, name in (("gdi", "GDI objects"), ("user", "USER objects")):
        if before[key] == 0 and after[key] == 0:
            # A process with windows always has some: 0 means not counted.
            detail(f"{phase}: {name}: not reported by this platform (GetGuiResources returns 0 under Wine)")
        else:
            detail(f"{phase}: {name} {before[key]} -> {after[key]} ({after[key] - before[key]:+d})")


def endurance_phase(args, phase: str, act, pid: int, unix_pid: int, settle) -> None:
    # A first round of a hundredth, so that caches and pools the work fills
    # once are in "before".
    act(max(100, args.endurance // 100))
    settle()
    time.sleep(1.0)
    before = measure(args, pid, unix_pid)
    start = time.perf_counter()
    result = act(args.endurance)
    seconds = time.perf_counter() - start
    settle()
    time.sleep(1.0)
    after = measure(args, pid, unix_pid)
    endurance_lines(phase, before, after)
    detail(f"{phase}: {seconds:.1f} s{'; ' + result if isinstance(result, str) else ''}")


def bench_endurance(args, server: UpdateServer, work: Path) -> None:
    import standin
    from demo_login import GAME_FUNCTIONS, start_login

    prefix = WinePrefix(Path(os.environ["WINEPREFIX"]), wine=args.wine)
    client = Client(prefix, args.build, server, work)
    client.clean()
    standin.register(dll_path=str(args.build / "standins" / "tarnwick_standins.dll"))
    try:
        with standin.StandinServer() as standins:
            client.place(CLIENT_EXE)
            standins.on_hello("flash", lambda c: c.publish_all(GAME_FUNCTIONS))
            login = start_login(client, standins, CLIENT_EXE)
            movie = server.url(GAME_MOVIE)
            login.browser.navigate("app://loadgame/" + movie)
            flash = standins.wait_control("flash", timeout=60)
            flash.wait_call("LoadMovie", predicate=lambda e: movie in e["args"], timeout=60)
            flash.flashcall(standin.invoke_request("SetTitleText", ENDURANCE_TITLE))
            pid = flash.pid
            unix_pid = login.process.popen.pid
            window = str(flash.state()["window"]["hwnd"])
            n = args.endurance
            phases = (
                (f"{n:,} movie calls", lambda count: movie_calls(flash, count)),
                (f"{n:,} clock-timer messages", lambda count: probe(args, "timers", window, str(count))),
                (f"{n // 100:,} hide-and-show cycles",
                 lambda count: toggle_cycles(args, flash, window, max(1, count // 100))),
            )
            for phase, act in phases:
                endurance_phase(args, phase, act, pid, unix_pid, lambda: settle_journals(flash))
            client.clean()

            # The reference: the same cycles of a bare dialog in a process of
            # its own, hidden and shown by the window system alone. Growth
            # that this shows as well is the platform's, not the client's.
            client.place(BARE_EXE, (args.build / "bench" / "bare_dialog.exe").read_bytes())
            bare = client.start(BARE_EXE)
            deadline = time.monotonic() + 60
            while not visible(BARE_TITLE):
                if time.monotonic() > deadline:
                    bare.wait(0)  # kills it and says so
                time.sleep(0.1)
            bare_pid = int(probe(args, "pid", BARE_TITLE))
            endurance_phase(args, f"{n // 100:,} hide-and-show cycles of a bare dialog (reference)",
                            lambda count: probe(args, "showhide", BARE_TITLE, str(max(1, count // 100))),
                            bare_pid, bare.popen.pid, lambda: None)
            client.prefix.run_tool(str(client.closer), BARE_TITLE, "0")
            bare.wait(30)
    finally:
        client.clean()
        standin.unregister()


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, required=True, help="the windows-x64 build folder")
    parser.add_argument("--only", default="digest,download,startup",
                        help="comma-separated: digest, download (with memory), startup, endurance")
    parser.add_argument("--mb", type=int, default=256, help="size of the large file in MB")
    parser.add_argument("--runs", type=int, default=3, help="runs of each throughput figure")
    parser.add_argument("--starts", type=int, default=9, help="starts of each program")
    parser.add_argument("--endurance", type=int, default=100000,
                        help="movie calls and timer messages of the endurance figure (a hundredth as cycles)")
    parser.add_argument("--wine", default=os.environ.get("WINE", "/usr/lib/wine/wine64"))
    args = parser.parse_args(argv)
    args.build = args.build.resolve()
    wanted = set(args.only.split(","))
    port = int(os.environ.get("TARNWICK_TEST_PORT", "28721"))

    work = Path(tempfile.mkdtemp(prefix="tarnwick-bench."))
    server = UpdateServer(port=port)
    server.start()
    try:
        if "digest" in wanted:
            bench_digest(args, work)
        if "download" in wanted:
            bench_download(args, server, work)
        if "startup" in wanted:
            bench_startup(args, server, work)
        if "endurance" in wanted:
            bench_endurance(args, server, work)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
