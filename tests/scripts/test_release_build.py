"""The build's keys: a release build without the publisher's keys refuses to
configure, and one with them carries exactly those keys (no throwaway)."""
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

from code_signing import THROWAWAY_LEAF, THROWAWAY_LEAF_KEY, make_throwaway  # noqa: E402
from manifest_signing import make_key_pair, public_point  # noqa: E402

pytestmark = pytest.mark.skipif(shutil.which("i686-w64-mingw32-g++-posix") is None,
                                reason="the 32-bit mingw compiler is not installed")


def configure(build: Path, *settings: str) -> subprocess.CompletedProcess:
    return subprocess.run(["cmake", "--preset", "windows-x86-release", "-B", str(build), *settings], cwd=ROOT,
                          capture_output=True, text=True, timeout=300)


def test_a_release_build_needs_the_publishers_keys_and_carries_only_them(tmp_path):
    refused = configure(tmp_path / "no-keys")
    assert refused.returncode != 0
    assert "needs UPDATE_SIGNING and the publisher's public keys" in " ".join(refused.stderr.split())
    assert not (tmp_path / "no-keys" / "publisher-key.pem").exists()

    old, new = tmp_path / "old.pub.pem", tmp_path / "new.pub.pem"
    old_point = public_point(make_key_pair(tmp_path / "old.pem", old))
    new_point = public_point(make_key_pair(tmp_path / "new.pem", new))
    done = configure(tmp_path / "keys", f"-DPUBLISHER_KEYS={old};{new}", "-DRELEASE_NUMBER=12",
                     *code_signing_settings(tmp_path))
    assert done.returncode == 0, done.stderr
    header = (tmp_path / "keys" / "generated" / "PublisherKeyList.h").read_text()
    assert "kPublisherKeyCount = 2;" in header
    for point in (old_point, new_point):
        assert ", ".join(f"0x{b:02x}" for b in point) in header
    assert not (tmp_path / "keys" / "publisher-key.pem").exists(), "a release build made a throwaway key"


def code_signing_settings(folder: Path) -> list[str]:
    certificates = folder / "certificates"
    make_throwaway(certificates)
    return [f"-DCODE_SIGNING_CERT={certificates / THROWAWAY_LEAF};{certificates / THROWAWAY_LEAF_KEY}",
            "-DTIMESTAMP_URL=http://127.0.0.1:9/timestamp"]


def test_a_release_build_needs_a_code_signing_certificate_and_a_timestamp_server(tmp_path):
    keys = tmp_path / "key.pub.pem"
    make_key_pair(tmp_path / "key.pem", keys)
    certificate, timestamp = code_signing_settings(tmp_path)
    for name, settings in (("none", []), ("no certificate", [timestamp]), ("no timestamp server", [certificate])):
        refused = configure(tmp_path / name, f"-DPUBLISHER_KEYS={keys}", *settings)
        assert refused.returncode != 0, name
        assert "needs the publisher's code-signing certificate" in " ".join(refused.stderr.split()), name
        assert not (tmp_path / name / "code-signing-ca.pem").exists(), name
    done = configure(tmp_path / "signed", f"-DPUBLISHER_KEYS={keys}", certificate, timestamp)
    assert done.returncode == 0, done.stderr
    written = (tmp_path / "signed" / "code-signing.ini").read_text()
    assert "timestamp_url = http://127.0.0.1:9/timestamp" in written and "tsa_key = \n" in written
    # The publisher's certificate, never a throwaway one.
    assert not (tmp_path / "signed" / "code-signing-ca.pem").exists()


def test_a_release_build_refuses_the_test_triggers(tmp_path):
    key = tmp_path / "key.pub.pem"
    make_key_pair(tmp_path / "key.pem", key)
    refused = configure(tmp_path / "hooks", f"-DPUBLISHER_KEYS={key}", *code_signing_settings(tmp_path),
                        "-DTEST_HOOKS=ON")
    assert refused.returncode != 0
    assert "cannot have the test triggers (TEST_HOOKS)" in " ".join(refused.stderr.split())
