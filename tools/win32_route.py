"""Finds out whether 32-bit Windows programs can run on this machine, and
runs commands the way that works. The shipped client is the 32-bit build, so
the tests run it wherever either of two routes works:

  native  the kernel runs 32-bit (i386) programs itself (IA32 emulation), and
          Wine's 32-bit loader /usr/lib/wine/wine (wine32:i386) runs them;
  qemu    the kernel refuses them, but Debian's qemu-i386 (qemu-user-binfmt)
          runs them, registered for i386 programs in a binfmt_misc of a user
          namespace of our own (nothing changes for the rest of the machine).

  win32_route.py setup        installs what a route needs (from install-deps.sh;
                              bounded in time, never fails)
  win32_route.py route        prints "native", "qemu" or "none: <reason>"
  win32_route.py check        the same, after running one of Wine's own 32-bit
                              programs in the current WINEPREFIX (bounded)
  win32_route.py exec CMD...  runs CMD where 32-bit programs run (the qemu
                              route's namespace), or exits 125 saying why not

Every probe is a tiny i386 program written here, so nothing is built first."""

from __future__ import annotations

import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

LOADER32 = "/usr/lib/wine/wine"
QEMU_I386 = "/usr/bin/qemu-i386"
BINFMT = Path("/proc/sys/fs/binfmt_misc")
# The i386 ELF executable and shared-object signature as qemu's own binfmt
# files describe it; F: the interpreter is opened now, so it is found from
# any mount namespace later.
BINFMT_RULE = (r":tarnwick-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00"
               r":\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"
               f":{QEMU_I386}:F")
PROBE_TIMEOUT = 20
# A 32-bit start in a prefix made by wine64 loads the 32-bit side of Wine for
# the first time; a minute is ample where it works at all.
WINE_CHECK_TIMEOUT = 60
APT_TIMEOUT = 1800


def log(message: str) -> None:
    # Standard error: the test command keeps the dependency step's output quiet.
    print(f"win32: {message}", file=sys.stderr, flush=True)


# -- probe programs -------------------------------------------------------------

def _elf32(code: bytes) -> bytes:
    """A minimal static i386 executable running code at its entry."""
    base, ehdr, phdr = 0x08048000, 52, 32
    entry = base + ehdr + phdr
    size = ehdr + phdr + len(code)
    header = b"\x7fELF\x01\x01\x01" + b"\0" * 9 + struct.pack(
        "<HHIIIIIHHHHHH", 2, 3, 1, entry, ehdr, 0, 0, ehdr, phdr, 1, 0, 0, 0)
    program = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
    return header + program + code


# exit(42)
EXIT_42 = _elf32(bytes.fromhex("bb2a000000" "b801000000" "cd80"))

# mmap2(0x90000000, 64 KiB, PROT_NONE, MAP_PRIVATE|MAP_ANONYMOUS|MAP_NORESERVE,
# -1, 0), then exit(0) when the mapping landed at the address asked for, else
# exit(1). Wine's 32-bit loader reserves its address space with such hints;
# an emulator that ignores them makes it split the upper two gigabytes into
# tens of thousands of tries, minutes for every process start. (A cheap first
# look only: the check in the prefix is what decides.)
MMAP_HINT = _elf32(bytes.fromhex(
    "b8c0000000"    # mov eax, 192 (mmap2)
    "bb00000090"    # mov ebx, 0x90000000
    "b900000100"    # mov ecx, 0x10000
    "31d2"          # xor edx, edx
    "be22400000"    # mov esi, 0x4022
    "83cfff"        # or edi, -1
    "31ed"          # xor ebp, ebp
    "cd80"          # int 0x80
    "31db"          # xor ebx, ebx
    "3d00000090"    # cmp eax, 0x90000000
    "0f95c3"        # setne bl
    "b801000000"    # mov eax, 1 (exit)
    "cd80"))        # int 0x80


def _run_probe(program: bytes, wrapper: list[str]) -> tuple[int | None, str]:
    """Runs a probe program: (exit code or None when it could not run, why)."""
    with tempfile.TemporaryDirectory(prefix="tarnwick-win32-") as folder:
        path = Path(folder) / "probe"
        path.write_bytes(program)
        path.chmod(0o755)
        try:
            done = subprocess.run([*wrapper, str(path)], stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=PROBE_TIMEOUT)
        except OSError as error:
            return None, error.strerror or str(error)
        except subprocess.TimeoutExpired:
            return None, f"did not end within {PROBE_TIMEOUT} s"
        return done.returncode, (done.stderr or done.stdout).decode(errors="replace").strip()


def kernel_ia32() -> str:
    """What the kernel's configuration and command line say about IA32 emulation."""
    notes = []
    try:
        config = gzip.decompress(Path("/proc/config.gz").read_bytes()).decode(errors="replace")
        line = next((l for l in config.splitlines() if "CONFIG_IA32_EMULATION" in l
                     and "DEFAULT" not in l), "")
        notes.append(line.strip() or "no CONFIG_IA32_EMULATION")
    except OSError:
        pass
    try:
        for word in Path("/proc/cmdline").read_text().split():
            if word.startswith("ia32_emulation"):
                notes.append(word)
    except OSError:
        pass
    return ", ".join(notes) or "kernel configuration not readable"


def _namespace_wrapper() -> list[str]:
    return ["unshare", "--user", "--map-root-user", "--mount", "--",
            sys.executable, os.path.abspath(__file__), "_in-namespace"]


def find_route() -> tuple[str, str]:
    """("native" | "qemu" | "none", explanation)."""
    code, why = _run_probe(EXIT_42, [])
    if code == 42:
        route, wrapper = "native", []
    else:
        refused = f"the kernel refuses 32-bit programs ({why or f'exit {code}'}; {kernel_ia32()})"
        if not os.access(QEMU_I386, os.X_OK):
            return "none", f"{refused}, and {QEMU_I386} (qemu-user-binfmt) is not installed"
        if not shutil.which("unshare"):
            return "none", f"{refused}, and there is no unshare to give qemu-i386 a binfmt_misc of its own"
        wrapper = _namespace_wrapper()
        code, why = _run_probe(EXIT_42, wrapper)
        if code != 42:
            return "none", f"{refused}, and qemu-i386 through a binfmt_misc of our own did not run one either ({why})"
        route = "qemu"
    code, why = _run_probe(MMAP_HINT, wrapper)
    if code != 0:
        version = ""
        if route == "qemu":
            out = subprocess.run([QEMU_I386, "--version"], capture_output=True, text=True).stdout
            version = f" ({out.splitlines()[0]})" if out else ""
        return "none", (f"32-bit programs run through {route}{version}, but it does not place memory at the "
                        f"address asked for ({why or f'probe exit {code}'}); Wine's 32-bit loader would take "
                        "minutes to start each program")
    if not os.access(LOADER32, os.X_OK):
        return "none", f"32-bit programs run ({route}), but Wine's 32-bit loader {LOADER32} (wine32:i386) is missing"
    return route, f"32-bit programs run ({route}); Wine's 32-bit loader is {LOADER32}"


def check_in_prefix() -> tuple[str, str]:
    """find_route(), confirmed by Wine's own 32-bit cmd.exe running in the
    current WINEPREFIX (it ends with the exit code it is given)."""
    route, why = find_route()
    if route == "none":
        return route, why
    wrapper = [] if route == "native" else _namespace_wrapper()
    command = [*wrapper, LOADER32, "cmd.exe", "/c", "exit 7"]
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=WINE_CHECK_TIMEOUT)
    except subprocess.TimeoutExpired:
        # Only our own process: Wine's services of the prefix end with its server.
        return "none", (f"{why}, but Wine's 32-bit cmd.exe did not end within {WINE_CHECK_TIMEOUT} s "
                        f"({route} route)")
    if done.returncode != 7:
        output = (done.stdout + done.stderr).decode(errors="replace").strip()[-500:]
        return "none", f"{why}, but Wine's 32-bit cmd.exe failed (exit {done.returncode}: {output})"
    return route, f"{why}; Wine's 32-bit cmd.exe ran in the prefix"


# -- setup ----------------------------------------------------------------------

def _apt(*args: str) -> bool:
    """One apt-get call, bounded; a busy dpkg lock is waited for by apt itself."""
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    command = ["apt-get", "-o", "DPkg::Lock::Timeout=600", *args]
    try:
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=APT_TIMEOUT)
    except subprocess.TimeoutExpired:
        log(f"apt-get {' '.join(args)} did not finish within {APT_TIMEOUT} s")
        return False
    if done.returncode != 0:
        log(f"apt-get {' '.join(args)} failed:\n{done.stdout[-1500:]}{done.stderr[-1500:]}")
    return done.returncode == 0


def _installed(package: str) -> bool:
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in done.stdout


def setup() -> None:
    code, _ = _run_probe(EXIT_42, [])
    if code != 42 and not _installed("qemu-user-binfmt"):
        log(f"the kernel refuses 32-bit programs ({kernel_ia32()}); installing qemu-user-binfmt")
        _apt("install", "-y", "-q", "--no-install-recommends", "qemu-user-binfmt")
    route, why = find_route()
    if route == "none" and "wine32" not in why:
        log(f"no 32-bit route: {why}")
        return
    if not _installed("wine32:i386"):
        log("installing wine32:i386 (Wine's 32-bit loader)")
        arches = subprocess.run(["dpkg", "--print-foreign-architectures"], capture_output=True,
                                text=True).stdout.split()
        if "i386" not in arches:
            subprocess.run(["dpkg", "--add-architecture", "i386"], check=False)
            _apt("update", "-q")
        _apt("install", "-y", "-q", "--no-install-recommends", "wine32:i386")
    route, why = find_route()
    log(f"{route}: {why}")


# -- running --------------------------------------------------------------------

def in_namespace(command: list[str]) -> int:
    """Inside a fresh user and mount namespace: a binfmt_misc of our own with
    qemu-i386 for i386 programs, then the command."""
    try:
        # Always a new mount: one inherited from the machine is the machine's
        # own table, which this namespace must not (and cannot) change.
        subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", str(BINFMT)], check=True,
                       capture_output=True)
        (BINFMT / "register").write_text(BINFMT_RULE)
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"win32: cannot register qemu-i386 in a binfmt_misc of our own: {error}", file=sys.stderr)
        return 125
    os.execvp(command[0], command)


def main(argv: list[str]) -> int:
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    verb, rest = argv[0], argv[1:]
    if verb == "setup":
        try:
            setup()
        except Exception as error:  # the 32-bit route is optional: never fail the caller
            log(f"setup stopped: {error}")
        return 0
    if verb in ("route", "check"):
        route, why = find_route() if verb == "route" else check_in_prefix()
        print(route if route != "none" else f"none: {why}")
        return 0
    if verb == "exec":
        route, why = find_route()
        if route == "none":
            print(f"win32: 32-bit Windows programs cannot run here: {why}", file=sys.stderr)
            return 125
        if route == "native":
            os.execvp(rest[0], rest)
        os.execvp(_namespace_wrapper()[0], _namespace_wrapper() + rest)
    if verb == "_in-namespace":
        return in_namespace(rest)
    print(f"unknown command {verb!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
