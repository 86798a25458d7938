"""The start-up check of the real client under Wine: the manifest fetch, the
update decision, the self-install of a downloaded version and the desktop
shortcut. Each client ends when the harness closes the login window it
opens after the check (Client.run, Client.finish)."""

import contextlib
import os
import subprocess
import re
import time

import pytest

from harness import (BOX_TITLE, answer, box_texts, leave_through_boxes, relaunch_command_line, started_processes,
                     visible_windows, wait_for_box)
from update_server import MANIFEST_PATH

GAMES = r"C:\Games\Strathvane"
EXE = GAMES + r"\Tarnwick.exe"
INSTALLED = r"C:\Games\Installed Client\Tarnwick.exe"
OLDER_BUILD = b"MZ" + b"an older build of the client\0" * 200


def install_lines(client) -> list[str]:
    """The support log's lines about the copy's install, without their
    time stamps."""
    log = client.data_folder / "support.log"
    text = log.read_bytes().decode("utf-8", "replace") if log.exists() else ""
    return [line[line.index(" install: ") + 1:] for line in text.splitlines() if " install: " in line]


def one_character_off(digest: str) -> str:
    return digest[:-1] + ("0" if digest[-1] != "0" else "1")


def run_and_leave_the_update(client, update_due: bool) -> None:
    """Runs the installed client; when an update is due, its update dialog
    comes up, the download (of no address here) fails, and the player
    leaves through the boxes."""
    process = client.start(EXE)
    if update_due:
        assert leave_through_boxes(process) >= 1, "the player was not told the update failed"
    else:
        client.finish(process)


@pytest.mark.parametrize("exever, update_due", [
    (lambda digest: digest, False),
    (str.upper, False),
    (lambda digest: "", False),
    (one_character_off, True),
], ids=["digest", "digest in upper case", "no version", "one character off"])
def test_plain_start_extracts_the_progress_movie_only_when_the_digest_differs(client, exever, update_due):
    client.place(EXE)
    client.serve_manifest(exever=exever(client.digest), loginweb=client.server.url("/login.html"))
    if update_due:
        # A movie left by an earlier, larger build must be replaced, not patched.
        client.progress_movie.write_bytes(b"stale movie" * 10000)

    run_and_leave_the_update(client, update_due)

    assert len(client.manifest_requests()) == 1
    if update_due:
        assert client.progress_movie.read_bytes() == client.built_progress_movie
    else:
        assert not client.progress_movie.exists()


@pytest.mark.parametrize("compressed", [False, True], ids=["plain", "compressed by the server"])
def test_manifest_is_fetched_with_a_cache_defeating_query_and_kept_in_the_data_folder(client, compressed):
    client.place(EXE)
    served = client.serve_manifest(exever=client.digest, exeurl=client.server.url("/files/new.exe"),
                                   noticeweb=client.server.url("/notice.html"))
    if compressed:
        # Its Content-Length is the compressed one: the file, written
        # decoded, is longer, and still whole.
        client.server.set_fault(MANIFEST_PATH, "gzip")

    client.run(EXE)

    [request] = client.manifest_requests()
    assert request["method"] == "GET"
    # "%d" of a number from 0 to 9999: one to four digits, no leading zero.
    assert re.fullmatch(r"rand=(0|[1-9][0-9]{0,3})", request["query"]), request["query"]
    if compressed:
        assert request.get("encoded") == "gzip", "the client did not accept a compressed answer"
    assert client.version_txt.read_bytes() == served


@pytest.mark.parametrize("earlier_copy, update_due", [(True, True), (False, False)],
                         ids=["earlier copy read", "no copy at all"])
def test_without_a_server_the_copy_of_an_earlier_start_decides(client, earlier_copy, update_due):
    client.place(EXE)
    earlier = client.signed_manifest(exever=one_character_off(client.digest))
    if earlier_copy:
        client.data_folder.mkdir(parents=True, exist_ok=True)
        client.version_txt.write_bytes(earlier)
    # Nothing listens: the download fails before a byte arrives.
    client.server.stop()

    run_and_leave_the_update(client, update_due)

    assert client.progress_movie.exists() == update_due
    if earlier_copy:
        assert client.version_txt.read_bytes() == earlier
    else:
        assert not client.version_txt.exists()


@pytest.mark.parametrize("fault", [
    ("404", {}),
    ("drop", {"after": 30}),
    ("drop", {"after": "loginweb=https://www.exa"}),
    ("page", {}),
], ids=["404 page", "cut inside exever", "cut after exever", "a page that is no manifest"])
def test_a_failed_manifest_download_leaves_the_earlier_copy(client, fault):
    client.place(EXE)
    earlier = client.signed_manifest(exever=client.digest, loginweb="http://127.0.0.1/earlier")
    client.data_folder.mkdir(parents=True, exist_ok=True)
    client.version_txt.write_bytes(earlier)
    mode, options = fault
    if mode == "page":
        client.server.put(MANIFEST_PATH, b"<html><body>Service unavailable</body></html>", "text/html")
    else:
        # A manifest naming another version, cut off or refused: taken as
        # it arrived, it would offer an update that no download can match.
        served = client.serve_manifest(exever=one_character_off(client.digest),
                                       loginweb="https://www.example.com/login")
        if isinstance(options.get("after"), str):
            # Cut where its version is whole, a link half there: only the
            # announced length shows that more was to come.
            options = {"after": served.index(options["after"].encode()) + len(options["after"])}
        client.server.set_fault(MANIFEST_PATH, mode, **options)

    client.run(EXE)

    assert len(client.manifest_requests()) == 1
    assert client.version_txt.read_bytes() == earlier
    assert not client.progress_movie.exists()
    assert list(client.data_folder.glob("version.txt?*")) == []


@pytest.mark.parametrize("drip", [
    {"chunk": 1, "delay": 2},
    {"chunk": 16384, "delay": 5},
], ids=["a byte every 2 s", "16 KB every 5 s"])
def test_a_server_that_drips_the_manifest_delays_the_login_only_so_long(client, drip):
    client.place(EXE)
    earlier = client.signed_manifest(exever=client.digest, loginweb="http://127.0.0.1/earlier")
    client.data_folder.mkdir(parents=True, exist_ok=True)
    client.version_txt.write_bytes(earlier)
    # Another version, done only after minutes however steadily it comes
    # (240 KB of comments after the values).
    served = client.serve_manifest(exever=one_character_off(client.digest), loginweb="https://www.example.com/login")
    client.server.put(MANIFEST_PATH, served + (b";" + b"x" * 77 + b"\r\n") * 3000)
    client.server.set_fault(MANIFEST_PATH, "slow", **drip)

    process = client.start(EXE)
    assert client.close_login_windows(wait=60.0) == 1, "no login window within 60 s while the server drips"
    client.finish(process)

    assert len(client.server.requests(MANIFEST_PATH, settle=10)) == 1
    # The fetch given up left the earlier copy deciding, and nothing beside it.
    assert client.version_txt.read_bytes() == earlier
    assert not client.progress_movie.exists()
    assert list(client.data_folder.glob("version.txt?*")) == []
    log = (client.data_folder / "support.log").read_text()
    # Given up in time, or (16 KB at a time) once it held more than a
    # manifest may.
    assert re.search(r"manifest: (not fetched within 30 s|download of \S+ (given up|failed, more than 65536 bytes))",
                     log), log


@pytest.mark.parametrize("items", ["relaunch command line", "one extra item"])
def test_downloaded_version_installs_itself_over_the_installed_client_and_starts_it(client, items):
    client.place(INSTALLED, OLDER_BUILD)
    client.place(client.new_exe_win)
    # The copy's own version on the server: the copy checks itself against
    # it before it installs itself.
    client.serve_manifest(client.exe_bytes)

    if items == "relaunch command line":
        first = client.launch(client.new_exe_win, relaunch_command_line("StartTempPathFile", INSTALLED),
                              trace_processes=True)
    else:
        # Two items: the copy target comes from the registry.
        client.set_installed_path(INSTALLED)
        first = client.start(client.new_exe_win, ["/RestartByRestartManager:4F2A"], trace_processes=True)
    first.wait()
    client.server.wait_for_requests(MANIFEST_PATH, 2)
    client.wait_for_clients_to_end()

    assert client.prefix.to_unix(INSTALLED).read_bytes() == client.exe_bytes
    assert (INSTALLED, relaunch_command_line("StartNewVersion", INSTALLED)) in started_processes(first.output())
    # One manifest fetch by the downloaded copy, one by the installed client it started.
    assert len(client.manifest_requests()) == 2
    # Only the installed client writes a shortcut; the copy in the data folder never does.
    assert client.shortcut_link().target == INSTALLED
    assert not client.progress_movie.exists()
    # The harness's launcher, or no Windows process at all, started the
    # copy: it is not the instance being replaced, and costs no wait.
    waits = [line for line in install_lines(client) if "wait" in line]
    assert len(waits) == 1 and waits[0].startswith("install: no wait, "), waits
    if items == "relaunch command line":
        assert waits == ["install: no wait, started by another program than the one it replaces"]


def test_the_copy_installs_itself_once_the_instance_that_handed_over_has_ended(client, build_dir):
    """Windows keeps a running program's own file from being replaced or
    deleted; Wine replaces it at once. The stand-in for the installed
    client models that lock: it runs from the installed path holding its own
    file with read sharing only, starts the copy as the hand-over does, and
    ends 8 s later, long after the copy's three attempts a second apart
    would have failed. The copy waits for it, installs itself at the first
    attempt and shows no box."""
    client.place(INSTALLED, (build_dir / "handing_over_instance.exe").read_bytes())
    client.place(client.new_exe_win)
    client.serve_manifest(client.exe_bytes)
    client.env = {**os.environ, "WINEDEBUG": "-all,trace+msgbox"}

    stand_in = client.start(INSTALLED, [client.new_exe_win, "8"])
    assert stand_in.wait(60) == 0, "the stand-in did not start the copy"
    # The installed client the copy starts comes up at the login.
    assert client.close_login_windows(wait=90.0) == 1, "the installed client did not come up at the login"
    client.wait_for_clients_to_end()

    assert client.prefix.to_unix(INSTALLED).read_bytes() == client.exe_bytes
    lines = install_lines(client)
    assert len(lines) == 2 and re.fullmatch(
        r"install: waited \d+ ms for the instance that handed over, which ended", lines[0]), lines
    assert lines[1] == "install: replaced the installed executable, attempt 1"
    # The copy's traces go where its starter's do.
    assert box_texts(stand_in.output()) == []


def test_the_installing_copy_never_maps_a_window(client, tmp_path):
    """The copy started from the data folder has nothing to show: no window
    of it reaches the screen, not even for a moment. The X server's own
    record of every top-level window mapped is watched while it runs, and
    then until the installed client it started shows its login."""
    client.place(INSTALLED, OLDER_BUILD)
    client.place(client.new_exe_win)
    client.serve_manifest(client.exe_bytes)
    events = tmp_path / "x-events.log"

    def maps() -> int:
        return sum(1 for line in events.read_text(errors="replace").splitlines() if line.startswith("MapNotify"))

    with open(events, "wb") as out:
        watcher = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                   stdout=out, stderr=subprocess.STDOUT)
    try:
        time.sleep(1.0)  # xev has chosen its events
        copy = client.launch(client.new_exe_win, relaunch_command_line("StartTempPathFile", INSTALLED))
        # The installed client the copy starts gets its manifest slowly, so
        # its own login window cannot come up while the copy still runs.
        client.server.wait_for_requests(MANIFEST_PATH, 1, timeout=60)
        client.server.set_fault(MANIFEST_PATH, "slow", chunk=16, delay=0.25)
        copy.wait()
        time.sleep(0.5)
        while_the_copy_ran = maps()
        # The watcher does see windows: the installed client's login.
        assert client.close_login_windows(wait=90.0) == 1, "the installed client did not come up at the login"
        time.sleep(0.5)
        in_all = maps()
    finally:
        watcher.terminate()
        watcher.wait(10)
    client.server.set_fault(MANIFEST_PATH, None)
    client.wait_for_clients_to_end()

    assert while_the_copy_ran == 0
    assert in_all > 0
    assert client.prefix.to_unix(INSTALLED).read_bytes() == client.exe_bytes


def test_relaunched_installed_client_neither_updates_nor_installs(client):
    client.place(EXE)
    client.serve_manifest(exever=one_character_off(client.digest))

    launcher = client.launch(EXE, relaunch_command_line("ReStart", EXE), trace_processes=True)
    client.finish(launcher)
    client.wait_for_clients_to_end()

    assert len(client.manifest_requests()) == 1
    assert not client.progress_movie.exists()
    # The launcher's own start of the client is the only process start.
    assert started_processes(launcher.output()) == [(EXE, relaunch_command_line("ReStart", EXE))]


def test_shortcut_points_at_the_running_client(client):
    client.place(EXE)
    client.serve_manifest(exever=client.digest)
    # A shortcut from an earlier start is replaced, whatever it held.
    client.shortcut.write_bytes(b"not a shell link")

    client.run(EXE)

    link = client.shortcut_link()
    assert (link.target, link.working_dir, link.description) == (EXE, GAMES + "\\", "Game Client")
    assert link.arguments is None


@pytest.mark.parametrize("folder", ["data", "desktop"])
def test_no_shortcut_from_the_data_folder_or_the_desktop(client, folder):
    exe = client.new_exe_win if folder == "data" else client.desktop_win + r"\Tarnwick.exe"
    client.place(exe)
    client.serve_manifest(exever=client.digest)
    existing = b"a shortcut the client must leave alone"
    client.shortcut.write_bytes(existing)

    client.run(exe)

    assert len(client.manifest_requests()) == 1  # the check did run
    assert client.shortcut.read_bytes() == existing



# The system libraries the client loads that are not on Windows' list of
# known DLLs: a file of such a name beside the executable would be loaded in
# their place, were the search not restricted to System32.
DELAY_LOADED = ["comctl32", "gdiplus", "wininet", "urlmon", "version", "bcrypt"]


# Not version.dll here: Wine's own shell32, which every client loads at
# start, imports it through the ordinary search, where Windows resolves a
# known DLL's imports from System32.
PLANTED = [name for name in DELAY_LOADED if name != "version"]


def test_libraries_named_like_system_ones_beside_the_client_are_never_loaded(client, build_dir):
    client.place(EXE)
    client.serve_manifest(exever=client.digest, loginweb=client.server.url("/login.html"))
    folder = client.prefix.to_unix(GAMES)
    planted = (build_dir / "planted_library.dll").read_bytes()
    for name in PLANTED:
        (folder / f"{name}.dll").write_bytes(planted)
    # Wine prefers its own copies of system libraries; native first, it
    # searches like Windows does for a DLL that is not a known one.
    overrides = ",".join(PLANTED) + "=n,b"
    client.env = {**os.environ, "WINEDLLOVERRIDES": f"{os.environ.get('WINEDLLOVERRIDES', '')};{overrides}"}

    client.run(EXE)  # through the check to the login window, which it closes

    assert len(client.manifest_requests()) == 1
    assert sorted(p.name for p in folder.glob("*.loaded")) == []


def _sections(image: bytes) -> list[tuple[int, int, int]]:
    """(virtual address, size, file offset) of each section of a PE image."""
    pe = int.from_bytes(image[0x3C:0x40], "little")
    count = int.from_bytes(image[pe + 6:pe + 8], "little")
    table = pe + 24 + int.from_bytes(image[pe + 20:pe + 22], "little")
    base_at = pe + 24 + (24 if image[pe + 24:pe + 26] == b"\x0b\x02" else 28)
    base = int.from_bytes(image[base_at:base_at + (8 if image[pe + 24:pe + 26] == b"\x0b\x02" else 4)], "little")
    rows = []
    for i in range(count):
        entry = table + 40 * i
        rva, raw_size, raw_at = (int.from_bytes(image[entry + k:entry + k + 4], "little") for k in (12, 16, 20))
        rows.append((base + rva, raw_size, raw_at))
    return rows


def test_every_delay_loaded_function_starts_at_its_loading_thunk(build_dir):
    """Each delay-import slot must point at the thunk that loads the library
    on the first call. A linker that drops the thunk leaves the slot 0, and the
    first call, often from a worker thread, jumps to address 0."""
    exe = build_dir / "Tarnwick.exe"
    image = exe.read_bytes()
    wide = image[int.from_bytes(image[0x3C:0x40], "little") + 24:][:2] == b"\x0b\x02"
    prefix = "x86_64-w64-mingw32-" if wide else "i686-w64-mingw32-"
    delay_slots = set()
    for library in sorted((build_dir / "delayimp").glob("*.a")):
        listing = subprocess.run([prefix + "nm", str(library)], capture_output=True, text=True, check=True).stdout
        delay_slots |= {line.split()[-1] for line in listing.splitlines() if " I __imp_" in line}
    assert delay_slots, "no delay-import libraries in the build"
    listing = subprocess.run([prefix + "nm", str(exe)], capture_output=True, text=True, check=True).stdout
    linked = {words[2]: int(words[0], 16) for words in map(str.split, listing.splitlines())
              if len(words) == 3 and words[2] in delay_slots}
    assert any(name.endswith("InternetOpenW") or "InternetOpenW@" in name for name in linked)
    sections = _sections(image)
    text_start, text_size, _ = sections[0]
    size = 8 if wide else 4
    wrong = []
    for name, address in sorted(linked.items()):
        start, length, offset = next(s for s in sections if s[0] <= address < s[0] + s[1])
        slot = int.from_bytes(image[offset + address - start:offset + address - start + size], "little")
        if not text_start <= slot < text_start + text_size:
            wrong.append(f"{name}: {slot:#x}")
    assert wrong == []


USER_SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
NO_DATA_FOLDER = ("Your user profile's application data folder could not be found. "
                  "The game client cannot update itself until it can be found.")


@contextlib.contextmanager
def application_data_at(client, windows_path: str):
    """Points the user's application-data folder (the value the shell reads
    it from) at windows_path for the block, and puts the prefix's own value
    back after it."""
    code, output = client.prefix.run_tool("reg", "query", USER_SHELL_FOLDERS, "/v", "AppData")
    found = re.search(r"^\s*AppData\s+(REG_\w+)\s+(.*?)\s*$", output, re.M)
    assert code == 0 and found, f"cannot read the application-data folder's value: {output!r}"
    kind, value = found.groups()

    def put(kind: str, data: str) -> None:
        code, output = client.prefix.run_tool("reg", "add", USER_SHELL_FOLDERS, "/v", "AppData", "/t", kind,
                                              "/d", data, "/f")
        assert code == 0, f"reg add failed: {output}"

    put("REG_EXPAND_SZ", windows_path)
    try:
        yield
    finally:
        put(kind, value)


def test_without_a_per_user_folder_the_player_is_told_once_and_the_login_follows_with_nothing_kept(client):
    client.place(EXE)
    client.serve_manifest(exever=one_character_off(client.digest), loginweb=client.server.url("/login.html"))
    # A file where the profile's folder would be: no folder can be made there.
    client.place(r"C:\tarnwick-no-profile", b"a file, not a folder")
    client.env = {**os.environ, "WINEDEBUG": "-all,trace+msgbox"}

    with application_data_at(client, r"C:\tarnwick-no-profile\AppData\Roaming"):
        process = client.start(EXE)
        box = wait_for_box(timeout=90)
        assert box, "the player was not told"
        answer(box, "Return")
        # Then the login, as without a manifest: no update was offered.
        client.finish(process)
        assert not visible_windows(BOX_TITLE)

    assert box_texts(process.output()) == [NO_DATA_FOLDER]
    assert client.manifest_requests() == []
    assert not client.progress_movie.exists()
    # Nothing kept anywhere: not in the usual folder, not at the root of the
    # drive where every user may write, not beside the client.
    assert not client.data_folder.exists()
    assert not client.prefix.to_unix(r"C:\Ostrabyte").exists()
    assert not (client.prefix.to_unix(GAMES) / "support.log").exists()
    # The desktop is a folder of its own: the shortcut is refreshed as ever.
    assert client.shortcut_link().target == EXE
