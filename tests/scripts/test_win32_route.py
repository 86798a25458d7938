"""The 32-bit route's choice of the archive qemu-i386 is fetched from: the
machine's own source for its release, whatever form its apt sources take."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))

import win32_route  # noqa: E402

KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

DEB822 = """Types: deb
# a comment between fields
URIs: http://mirror.test/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.test/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""

CASES = [
    # (files under etc/apt, the archive chosen)
    ({"sources.list.d/debian.sources": DEB822}, ("http://mirror.test/debian", KEYRING)),
    # Security first, then the release: the release's archive.
    ({"sources.list": "deb http://mirror.test/debian-security bookworm-security main\n"
                      "deb [arch=amd64 signed-by=/etc/apt/keys/d.gpg] http://mirror.test/debian bookworm main contrib\n"},
     ("http://mirror.test/debian", "/etc/apt/keys/d.gpg")),
    # Another vendor's archive with a main component is not Debian's release.
    ({"sources.list.d/aaa-vendor.sources": "Types: deb\nURIs: http://vendor.test/apt\nSuites: nodistro\n"
                                           "Components: main\n",
      "sources.list": "# deb http://commented.test/debian bookworm main\n"
                      "deb http://mirror.test/debian bookworm main\n"},
     ("http://mirror.test/debian", KEYRING)),
    # A disabled stanza and a source-only one are skipped.
    ({"sources.list.d/debian.sources": "Types: deb\nURIs: http://off.test/debian\nSuites: bookworm\n"
                                       "Components: main\nEnabled: no\n\n"
                                       "Types: deb-src\nURIs: http://src.test/debian\nSuites: bookworm\n"
                                       "Components: main\n"},
     None),
    ({}, None),
]


@pytest.mark.parametrize("files, expected", CASES, ids=["deb822", "one-line with options", "vendor archive first",
                                                        "disabled or source only", "no sources"])
def test_the_archive_is_the_machine_release_main_source(tmp_path, files, expected):
    for name, text in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    assert win32_route.debian_archive(tmp_path, codename="bookworm") == expected
