#!/usr/bin/env python3
"""Installs the packages install-deps.sh cannot take from the machine's
release as it stands (bounded in time; says what failed, exits 1):

  install_packages.py backport PACKAGE MIN_VERSION
        PACKAGE from the release's backports suite unless the installed one
        is MIN_VERSION or later. The .deb is downloaded with a private apt
        configuration (the machine's sources, lists and preferences are not
        touched), then installed with the machine's own, which brings its
        dependencies from the release. osslsigncode: Debian 12 has 2.5, whose
        sign command has no timestamping responder of its own (-TSA-certs,
        -TSA-key), which the test builds timestamp with; bookworm-backports
        has 2.9.
  install_packages.py no-start PACKAGE...
        PACKAGE without starting the service it brings (nginx would start
        one on port 80): a policy-rc.d that refuses every start is put in
        place for the install, unless one is there already.
"""

from __future__ import annotations

import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from win32_route import _apt, _installed, debian_archive, machine_codename, private_apt_download  # noqa: E402

POLICY_RC_D = Path("/usr/sbin/policy-rc.d")


def log(message: str) -> None:
    print(f"install_packages: {message}", file=sys.stderr, flush=True)


def installed_version(package: str) -> str:
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", package], capture_output=True, text=True)
    return done.stdout.split()[-1] if "install ok installed" in done.stdout else ""


def at_least(version: str, minimum: str) -> bool:
    if not version:
        return False
    return subprocess.run(["dpkg", "--compare-versions", version, "ge", minimum]).returncode == 0


def backport(package: str, minimum: str) -> bool:
    if at_least(installed_version(package), minimum):
        return True
    codename = machine_codename()
    archive = debian_archive(codename=codename)
    if not codename or archive is None:
        log(f"the machine's apt sources name no Debian archive to fetch {package} from")
        return False
    uri, keyring = archive
    suite = f"{codename}-backports"
    with tempfile.TemporaryDirectory(prefix="tarnwick-backports-apt-") as folder:
        root = Path(folder)
        if not private_apt_download(root, uri, keyring, suite, package):
            return False
        debs = list((root / "download").glob(f"{package}_*.deb"))
        if len(debs) != 1:
            log(f"apt-get download left {len(debs)} {package} packages")
            return False
        version = re.sub("%3a", ":", debs[0].name.split("_")[1])
        if not at_least(version, minimum):
            log(f"{suite} has {package} {version}, below {minimum}")
            return False
        log(f"installing {package} {version} from {suite}")
        if not _apt("install", "-y", "-q", "--no-install-recommends", str(debs[0])):
            return False
    return at_least(installed_version(package), minimum)


def no_start(packages: list[str]) -> bool:
    missing = [p for p in packages if not _installed(p)]
    if not missing:
        return True
    ours = not POLICY_RC_D.exists()
    if ours:
        POLICY_RC_D.write_text("#!/bin/sh\n# Put here by Tarnwick's install_packages.py for one install.\nexit 101\n")
        POLICY_RC_D.chmod(0o755)
    try:
        log(f"installing {' '.join(missing)} without starting their services")
        done = _apt("install", "-y", "-q", "--no-install-recommends", *missing)
    finally:
        if ours:
            POLICY_RC_D.unlink(missing_ok=True)
    return done


def main(argv: list[str]) -> int:
    if len(argv) == 3 and argv[0] == "backport":
        return 0 if backport(argv[1], argv[2]) else 1
    if len(argv) >= 2 and argv[0] == "no-start":
        return 0 if no_start(argv[1:]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
