"""Finds out whether 32-bit Windows programs can run on this machine, and
runs commands the way that works. The shipped client is the 32-bit build, so
the tests run it wherever either of two routes works:

  native  the kernel runs 32-bit (i386) programs itself (IA32 emulation), and
          Wine's 32-bit loader /usr/lib/wine/wine (wine32:i386) runs them;
  qemu    the kernel refuses them, but qemu-i386 10 runs them, registered for
          i386 programs in a binfmt_misc of a user namespace of our own
          (nothing changes for the rest of the machine). It is the one static
          binary of the next Debian release's qemu-user package, fetched with
          a private apt configuration into a folder of its own: no package of
          that release is installed. (Bookworm's qemu-i386 7.2 ignores
          MAP_FIXED_NOREPLACE, so Wine's loader splits its address-space
          reservation down to 64 KiB pieces: 50 s for every process start.)

  win32_route.py setup        installs what a route needs (from install-deps.sh;
                              bounded in time, never fails)
  win32_route.py route        prints "native", "qemu" or "none: <reason>"
  win32_route.py check        the same, after running one of Wine's own 32-bit
                              programs in the current WINEPREFIX (bounded)
  win32_route.py exec CMD...  runs CMD where 32-bit programs run (the qemu
                              route's namespace), or exits 125 saying why not

A Wine prefix that 32-bit programs use under the qemu route must be made
inside the namespace (`exec wine64 wineboot.exe -i`): made outside, its
syswow64 folder stays empty and every 32-bit program fails to load kernel32.

Every probe is a tiny i386 program written here, so nothing is built first."""

from __future__ import annotations

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

LOADER32 = "/usr/lib/wine/wine"
# qemu-i386 10 lives in a folder of its own, kept between runs on this
# machine; TARNWICK_QEMU_HOME moves it.
QEMU_HOME = Path(os.environ.get("TARNWICK_QEMU_HOME", "/var/cache/tarnwick/qemu-user"))
QEMU_I386 = QEMU_HOME / "usr" / "bin" / "qemu-i386"
QEMU_MIN_MAJOR = 10
# The release whose qemu-user carries qemu-i386 10; its archive is the one
# the machine's own apt sources name for Debian.
QEMU_SUITE = os.environ.get("TARNWICK_QEMU_SUITE", "trixie")
WIN32_PACKAGES = ["wine32:i386", "libgnutls30:i386"]  # GnuTLS: Wine's https and BCrypt
BINFMT = Path("/proc/sys/fs/binfmt_misc")
# The i386 ELF executable and shared-object signature as qemu's own binfmt
# files describe it; F: the interpreter is opened now, so it is found from
# any mount namespace later.
BINFMT_MAGIC = (r":tarnwick-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00"
                r":\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff")
PROBE_TIMEOUT = 20
# A 32-bit start in a fresh prefix loads the 32-bit side of Wine for the
# first time; a minute is ample where it works at all.
WINE_CHECK_TIMEOUT = 60
APT_TIMEOUT = 1800


def binfmt_rule() -> str:
    return f"{BINFMT_MAGIC}:{QEMU_I386}:F"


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


def qemu_version() -> tuple[int, str]:
    """(major version, first line of --version) of our qemu-i386, (0, why) when absent."""
    if not os.access(QEMU_I386, os.X_OK):
        return 0, f"{QEMU_I386} is not there"
    try:
        out = subprocess.run([str(QEMU_I386), "--version"], capture_output=True, text=True,
                             timeout=PROBE_TIMEOUT).stdout
    except (OSError, subprocess.TimeoutExpired) as error:
        return 0, f"{QEMU_I386} does not run ({error})"
    first = out.splitlines()[0] if out else ""
    words = first.split()
    try:
        return int(words[words.index("version") + 1].split(".")[0]), first
    except (ValueError, IndexError):
        return 0, f"{QEMU_I386} gave no version ({first!r})"


def find_route() -> tuple[str, str]:
    """("native" | "qemu" | "none", explanation)."""
    code, why = _run_probe(EXIT_42, [])
    if code == 42:
        route, wrapper = "native", []
    else:
        refused = f"the kernel refuses 32-bit programs ({why or f'exit {code}'}; {kernel_ia32()})"
        major, version = qemu_version()
        if major == 0:
            return "none", f"{refused}, and qemu-i386 is missing: {version}"
        if major < QEMU_MIN_MAJOR:
            return "none", (f"{refused}, and {version} is older than {QEMU_MIN_MAJOR}: it would take "
                            "about a minute to start each 32-bit Wine program")
        if not shutil.which("unshare"):
            return "none", f"{refused}, and there is no unshare to give qemu-i386 a binfmt_misc of its own"
        wrapper = _namespace_wrapper()
        code, why = _run_probe(EXIT_42, wrapper)
        if code != 42:
            return "none", f"{refused}, and {version} through a binfmt_misc of our own did not run one either ({why})"
        route = "qemu"
    code, why = _run_probe(MMAP_HINT, wrapper)
    if code != 0:
        return "none", (f"32-bit programs run through {route}, but it does not place memory at the address "
                        f"asked for ({why or f'probe exit {code}'}); Wine's 32-bit loader would take "
                        "minutes to start each program")
    missing = [p for p in WIN32_PACKAGES if not _installed(p)]
    if not os.access(LOADER32, os.X_OK) or missing:
        return "none", f"32-bit programs run ({route}), but {', '.join(missing) or LOADER32} is missing"
    how = "the kernel runs them" if route == "native" else f"{qemu_version()[1]} in a namespace of our own"
    return route, f"32-bit programs run ({how}); Wine's 32-bit loader is {LOADER32}"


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

def _apt(*args: str, env_extra: dict | None = None) -> bool:
    """One apt-get call, bounded; a busy dpkg lock is waited for by apt itself."""
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive", **(env_extra or {}))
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


def machine_codename(os_release: Path = Path("/etc/os-release")) -> str:
    for line in os_release.read_text(errors="replace").splitlines():
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip().strip('"')
    return ""


def debian_archive(etc: Path = Path("/etc/apt"), codename: str | None = None) -> tuple[str, str] | None:
    """(archive address, keyring) of the source the machine's own apt
    configuration uses for its release's main suite (not its security or
    updates suites, nor another vendor's archive)."""
    codename = machine_codename() if codename is None else codename
    entries: list[dict[str, str]] = []
    parts = etc / "sources.list.d"
    for path in sorted(parts.glob("*.sources")):
        for stanza in re.split(r"\n\s*\n", path.read_text(errors="replace")):
            fields: dict[str, str] = {}
            for line in stanza.splitlines():
                if line.lstrip().startswith("#") or ":" not in line:
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.strip()
            if fields.get("enabled", "yes").lower() != "no" and "deb" in fields.get("types", "").split():
                entries.append(fields)
    for path in [etc / "sources.list", *sorted(parts.glob("*.list"))]:
        if not path.is_file():
            continue
        for line in path.read_text(errors="replace").splitlines():
            match = re.match(r"\s*deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)", line.split("#", 1)[0])
            if match:
                options = dict(o.split("=", 1) for o in (match.group(1) or "").split() if "=" in o)
                entries.append({"uris": match.group(2), "suites": match.group(3), "components": match.group(4),
                                "signed-by": options.get("signed-by", "")})
    for fields in entries:
        if codename in fields.get("suites", "").split() and "main" in fields.get("components", "").split():
            keyring = fields.get("signed-by", "") or "/usr/share/keyrings/debian-archive-keyring.gpg"
            return fields["uris"].split()[0], keyring
    return None


def private_apt_download(root: Path, uri: str, keyring: str, suite: str, package: str,
                         architecture: str | None = None) -> bool:
    """Downloads PACKAGE of SUITE into ROOT/download with an apt configuration
    of its own under ROOT: the machine's sources, lists, caches and
    preferences are neither read nor touched, and nothing is installed."""
    for sub in ("etc/sources.list.d", "etc/preferences.d", "etc/apt.conf.d", "lists/partial",
                "cache/archives/partial", "download"):
        (root / sub).mkdir(parents=True)
    (root / "etc" / "sources.list").write_text("")
    (root / "etc" / "sources.list.d" / "private.sources").write_text(
        f"Types: deb\nURIs: {uri}\nSuites: {suite}\nComponents: main\nSigned-By: {keyring}\n")
    settings = [("Dir::Etc", root / "etc"), ("Dir::Etc::sourcelist", root / "etc" / "sources.list"),
                ("Dir::Etc::sourceparts", root / "etc" / "sources.list.d"),
                ("Dir::Etc::parts", root / "etc" / "apt.conf.d"),
                ("Dir::Etc::preferencesparts", root / "etc" / "preferences.d"),
                ("Dir::State::Lists", root / "lists"), ("Dir::Cache", root / "cache"),
                ("Dir::State::status", "/dev/null"), ("APT::Sandbox::User", "root"), ("Debug::NoLocking", "1")]
    if architecture:
        settings.append(("APT::Architectures::", architecture))
    options = []
    for key, value in settings:
        options += ["-o", f"{key}={value}"]
    # apt-get download writes into the working folder.
    cwd = os.getcwd()
    try:
        os.chdir(root / "download")
        return _apt(*options, "update", "-q") and _apt(*options, "download", "-q", package)
    finally:
        os.chdir(cwd)


def fetch_qemu() -> bool:
    """Downloads qemu-user of QEMU_SUITE with a private apt configuration and
    unpacks only its qemu-i386 into QEMU_HOME. Nothing is installed, and the
    machine's own sources, lists and caches are not touched."""
    archive = debian_archive()
    if archive is None:
        log("the machine's apt sources name no Debian archive to fetch qemu-user from")
        return False
    uri, keyring = archive
    with tempfile.TemporaryDirectory(prefix="tarnwick-qemu-apt-") as folder:
        root = Path(folder)
        if not private_apt_download(root, uri, keyring, QEMU_SUITE, "qemu-user", architecture="amd64"):
            return False
        debs = list((root / "download").glob("qemu-user_*.deb"))
        if len(debs) != 1:
            log(f"apt-get download left {len(debs)} qemu-user packages")
            return False
        staging = Path(tempfile.mkdtemp(prefix="qemu-user.", dir=QEMU_HOME.parent if QEMU_HOME.parent.is_dir()
                                        else None))
        try:
            unpack = subprocess.run(f"dpkg-deb --fsys-tarfile '{debs[0]}' | tar -x -C '{staging}' ./usr/bin/qemu-i386",
                                    shell=True, capture_output=True, text=True, timeout=300)
            if unpack.returncode != 0:
                log(f"unpacking qemu-i386 failed: {unpack.stderr[-500:]}")
                return False
            # Into place by rename, so a half-unpacked binary is never taken for ours.
            if QEMU_HOME.exists():
                shutil.rmtree(QEMU_HOME)
            staging.rename(QEMU_HOME)
        finally:
            if staging.exists():
                shutil.rmtree(staging, ignore_errors=True)
    major, version = qemu_version()
    log(f"fetched {version}" if major else f"the fetched qemu-i386 does not run: {version}")
    return major >= QEMU_MIN_MAJOR


def setup() -> None:
    code, _ = _run_probe(EXIT_42, [])
    if code != 42 and qemu_version()[0] < QEMU_MIN_MAJOR:
        log(f"the kernel refuses 32-bit programs ({kernel_ia32()}); fetching qemu-i386 {QEMU_MIN_MAJOR} "
            f"({QEMU_SUITE}'s qemu-user) into {QEMU_HOME}")
        QEMU_HOME.parent.mkdir(parents=True, exist_ok=True)
        fetch_qemu()
    route, why = find_route()
    if route == "none" and "missing" not in why:
        log(f"no 32-bit route: {why}")
        return
    missing = [p for p in WIN32_PACKAGES if not _installed(p)]
    if missing:
        log(f"installing {' '.join(missing)} (Wine's 32-bit loader and its TLS library)")
        arches = subprocess.run(["dpkg", "--print-foreign-architectures"], capture_output=True,
                                text=True).stdout.split()
        if "i386" not in arches:
            subprocess.run(["dpkg", "--add-architecture", "i386"], check=False)
            _apt("update", "-q")
        if not _apt("install", "-y", "-q", "--no-install-recommends", *missing):
            # An i386 list older than the architecture: read the lists once more.
            _apt("update", "-q") and _apt("install", "-y", "-q", "--no-install-recommends", *missing)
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
        (BINFMT / "register").write_text(binfmt_rule())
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
