"""The setup program (installer/Tarnwick.nsi, built as TarnwickSetup.exe next
to the client) and its uninstaller, run silently in the test prefix: what
they write and remove, and the installed client's start-up and self-install
through the path the setup registered."""

from __future__ import annotations

import re
import struct
import subprocess
import time
from pathlib import Path

import pytest

from harness import INSTALLED_PATH_KEY, INSTALLED_PATH_VALUE, relaunch_command_line, started_processes
from shell_link import parse_shell_link

ROOT = Path(__file__).resolve().parents[2]
SETUP = "TarnwickSetup.exe"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrabyte.Strathvane"
EMULATION_KEY = r"HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
EDGE_MODE = hex(11001)  # the embedded browser's document mode, as `reg query` shows it
START_MENU_LINK = r"\Microsoft\Windows\Start Menu\Programs\Strathvane.lnk"  # under APPDATA
CHOSEN = r"C:\Games\Strathvane Client"
OLDER_BUILD = b"MZ" + b"an older build of the client\0" * 200
AMD64 = 0x8664


def pe_machine(program: Path) -> int:
    data = program.read_bytes()[:4096]
    header = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, header + 4)[0]


class Setup:
    """TarnwickSetup.exe and what it leaves in the prefix."""

    def __init__(self, client, setup: Path):
        self.client = client
        self.prefix = client.prefix
        self.setup = setup
        self.start_menu_link = self.prefix.to_unix(self.prefix.folders["APPDATA"] + START_MENU_LINK)

    def default_folder(self) -> str:
        code, output = self.prefix.run_tool("cmd", "/c", "echo %LOCALAPPDATA%")
        assert code == 0 and not output.startswith("%"), output
        return output.strip() + r"\Programs\Strathvane"

    def install(self, folder: str | None) -> str:
        """Runs the setup silently (into folder, or its default one) and
        returns the installed client's path."""
        # "/D=" takes the rest of the command line as it stands, spaces and
        # all, so the command line is passed exactly rather than as items.
        program = "Z:" + str(self.setup).replace("/", "\\")
        command_line = f'"{program}" /S' + (f" /D={folder}" if folder else "")
        folder = folder or self.default_folder()
        self.client.track(folder)
        assert self.client.launch(program, command_line).wait() == 0
        return folder + r"\Tarnwick.exe"

    def uninstall(self, folder: str, *args: str) -> None:
        """Runs the folder's uninstaller silently and waits for the copy of
        itself that it starts from the temporary folder to end."""
        process = self.prefix.start("uninstall", self.prefix.to_unix(folder + r"\uninstall.exe"), ["/S", *args],
                                    self.client.work / "uninstall.log")
        assert process.wait() == 0, process.output()
        temp = self.client.temp_folder
        deadline = time.monotonic() + 60
        while self.prefix.processes_running_programs_under([temp]) and time.monotonic() < deadline:
            time.sleep(0.3)
        assert not self.prefix.processes_running_programs_under([temp]), "the uninstaller did not end"

    def registry(self, key: str) -> dict[str, str] | None:
        """The values of a key as `reg query` shows them; None when the key
        is missing."""
        code, output = self.prefix.run_tool("reg", "query", key)
        if code != 0:
            return None
        return {m.group(1): m.group(2) for m in re.finditer(r"^\s+(\S+)\s+REG_\w+\s+(.*?)\s*$", output, re.M)}

    def emulation_mode(self) -> str | None:
        """The document mode the key names for the client, or None."""
        return (self.registry(EMULATION_KEY) or {}).get("Tarnwick.exe")

    def clean(self) -> None:
        for key in (INSTALLED_PATH_KEY, UNINSTALL_KEY):
            self.prefix.run_tool("reg", "delete", key, "/f")
        # The client writes this value at every start, too.
        self.prefix.run_tool("reg", "delete", EMULATION_KEY, "/v", "Tarnwick.exe", "/f")
        self.start_menu_link.unlink(missing_ok=True)


@pytest.fixture
def setup(client, build_dir):
    program = build_dir / SETUP
    if not program.is_file():
        pytest.fail(f"{program} is missing: build it with `cmake --build <build> --target installer` "
                    "(tools/run-tests does)")
    helper = Setup(client, program)
    helper.clean()
    yield helper
    helper.clean()


@pytest.mark.parametrize("folder", [None, CHOSEN], ids=["default folder", "chosen folder"])
def test_silent_install_registers_the_client_which_then_passes_its_start_up_check(setup, client, folder):
    exe = setup.install(folder)
    folder = exe.rsplit("\\", 1)[0]

    assert client.prefix.to_unix(exe).read_bytes() == client.exe_bytes
    assert setup.registry(INSTALLED_PATH_KEY) == {INSTALLED_PATH_VALUE: exe}
    link = parse_shell_link(setup.start_menu_link.read_bytes())
    assert (link.target, link.arguments or "") == (exe, "")
    registered = setup.registry(UNINSTALL_KEY)
    assert registered["UninstallString"] == f'"{folder}\\uninstall.exe"'
    assert registered["InstallLocation"] == folder
    assert client.prefix.to_unix(folder + r"\uninstall.exe").is_file()
    # Written by the setup, before the client has ever started.
    assert setup.emulation_mode() == EDGE_MODE

    client.serve_manifest(exever=client.digest, loginweb=client.server.url("/login.html"))
    process = client.start(exe)
    # The login window appears only after a check that found nothing to update.
    assert client.close_login_windows(wait=60) == 1, process.output()
    client.finish(process)
    assert len(client.manifest_requests()) == 1
    assert client.shortcut_link().target == exe
    assert not client.progress_movie.exists()


def test_a_downloaded_version_installs_itself_over_the_path_the_setup_registered(setup, client):
    exe = setup.install(CHOSEN)
    client.prefix.to_unix(exe).write_bytes(OLDER_BUILD)
    client.place(client.new_exe_win)
    # The copy installs itself only as the version the manifest names.
    client.serve_manifest(client.exe_bytes)

    # Two items: nothing on the command line names the target, the registry does.
    first = client.start(client.new_exe_win, ["/RestartByRestartManager:4F2A"], trace_processes=True)
    first.wait()
    client.wait_for_clients_to_end()

    assert client.prefix.to_unix(exe).read_bytes() == client.exe_bytes
    assert (exe, relaunch_command_line("StartNewVersion", exe)) in started_processes(first.output())


@pytest.mark.parametrize("args, data_kept", [((), True), (("/REMOVEDATA",), False)],
                         ids=["data kept", "data removed on request"])
def test_silent_uninstall_leaves_no_program_key_or_shortcut(setup, client, args, data_kept):
    # A folder the player already used: only what the setup put there goes.
    notes = client.place(CHOSEN + r"\notes.txt", b"the player's own file")
    exe = setup.install(CHOSEN)
    client.serve_manifest(exever=client.digest)
    client.run(exe)  # makes the data folder and the desktop shortcut
    # What an update cut off between writing its new file and the rename leaves.
    client.place(exe + ".new", b"an update's new file")
    assert client.shortcut.exists() and client.version_txt.exists()

    setup.uninstall(CHOSEN, *args)

    assert sorted(p.name for p in notes.parent.iterdir()) == ["notes.txt"]
    assert setup.registry(INSTALLED_PATH_KEY) is None
    assert setup.registry(UNINSTALL_KEY) is None
    assert not setup.start_menu_link.exists()
    assert not client.shortcut.exists()
    assert setup.emulation_mode() is None
    assert client.version_txt.exists() == data_kept
    assert client.data_folder.parent.parent.exists() == data_kept  # ...\Ostrabyte


def test_uninstalling_an_older_copy_leaves_a_later_install_elsewhere_working(setup, client):
    first = setup.install(CHOSEN)
    later = setup.install(r"C:\Other Games\Strathvane")

    setup.uninstall(CHOSEN)

    assert not client.prefix.to_unix(first).exists()
    assert setup.registry(INSTALLED_PATH_KEY) == {INSTALLED_PATH_VALUE: later}
    assert setup.registry(UNINSTALL_KEY)["InstallLocation"] == r"C:\Other Games\Strathvane"
    assert parse_shell_link(setup.start_menu_link.read_bytes()).target == later
    assert setup.emulation_mode() == EDGE_MODE


def test_the_setup_program_is_built_for_the_machine_of_the_client_it_carries(setup, build_dir):
    # A 64-bit setup cannot start on 32-bit Windows, and a 32-bit one around
    # the x86_64 client would install into the 32-bit views of the system.
    assert pe_machine(setup.setup) == pe_machine(build_dir / "Tarnwick.exe")


def build_setup(build_dir: Path, out: Path, player: Path | None) -> Path:
    """A setup around the built client, built as the `installer` target
    builds it, carrying `player` as Flash.ocx when one is given."""
    target = "amd64-unicode" if pe_machine(build_dir / "Tarnwick.exe") == AMD64 else "x86-unicode"
    command = ["makensis", "-V2", f"-DTARGET={target}", f"-DCLIENT_EXE={build_dir / 'Tarnwick.exe'}",
               f"-DOUTFILE={out}", "-DVERSION=1.0.0.0"]
    if player:
        command.append(f"-DPLAYER_FILE={player}")
    result = subprocess.run(command + [str(ROOT / "installer" / "Tarnwick.nsi")], capture_output=True, text=True,
                            timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    return out


@pytest.mark.parametrize("carries", [False, True], ids=["no player given", "a player given"])
def test_a_player_given_to_the_build_is_installed_beside_the_client_and_uninstalled(
        setup, client, build_dir, tmp_path, carries):
    player = build_dir / "standins" / "tarnwick_standins.dll"
    setup.setup = build_setup(build_dir, tmp_path / "TarnwickSetup.exe", player if carries else None)
    exe = setup.install(CHOSEN)
    ocx = client.prefix.to_unix(CHOSEN + r"\Flash.ocx")

    assert ocx.exists() == carries
    if carries:
        assert ocx.read_bytes() == player.read_bytes()

    setup.uninstall(CHOSEN)
    assert not ocx.exists()
    assert not client.prefix.to_unix(exe).exists()
