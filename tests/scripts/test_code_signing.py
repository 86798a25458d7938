"""Authenticode signing (tools/code_signing.py): the throwaway certificates
the test builds sign with, signing through a PKCS#11 token (SoftHSM) as a
configured build does, and the publisher's refusal of an executable whose
signature does not verify."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import code_signing  # noqa: E402
import manifest_signing  # noqa: E402
import publish_release  # noqa: E402
from publish_release import PublishError, Settings  # noqa: E402
from test_publish_release import fake_client, write_settings  # noqa: E402

SOFTHSM = Path("/usr/lib/softhsm/libsofthsm2.so")

pytestmark = pytest.mark.skipif(shutil.which("osslsigncode") is None, reason="osslsigncode is not installed")


@pytest.fixture(scope="module")
def throwaway(tmp_path_factory) -> Path:
    """A folder configured as a test build's: throwaway certificates and the
    signing settings that use them."""
    folder = tmp_path_factory.mktemp("signing")
    assert code_signing.main(["configure", "--out", str(folder)]) == 0
    return folder


def sign(build: Path, path: Path, data: bytes) -> Path:
    """path, holding data signed by the build's signing script."""
    path.write_bytes(data)
    done = subprocess.run([str(build / code_signing.SIGN_SCRIPT), str(path)], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    return path


def certificates(path: Path) -> list[x509.Certificate]:
    marker = b"-----END CERTIFICATE-----"
    blocks = [block + marker for block in path.read_bytes().split(marker) if block.strip()]
    return [x509.load_pem_x509_certificate(block) for block in blocks]


def test_the_throwaway_certificates_are_a_ca_an_rsa_3072_code_signing_leaf_and_a_timestamper(throwaway):
    [ca] = certificates(throwaway / code_signing.THROWAWAY_CA)
    leaf, tsa = certificates(throwaway / code_signing.THROWAWAY_LEAF)[0], certificates(
        throwaway / code_signing.THROWAWAY_TSA)[0]
    assert ca.extensions.get_extension_for_class(x509.BasicConstraints).value.ca
    for cert, usage in ((leaf, ExtendedKeyUsageOID.CODE_SIGNING), (tsa, ExtendedKeyUsageOID.TIME_STAMPING)):
        assert cert.issuer == ca.subject
        ca.public_key().verify(cert.signature, cert.tbs_certificate_bytes, padding.PKCS1v15(),
                               cert.signature_hash_algorithm)
        assert list(cert.extensions.get_extension_for_class(x509.ExtendedKeyUsage).value) == [usage]
        assert not cert.extensions.get_extension_for_class(x509.BasicConstraints).value.ca
    key = leaf.public_key()
    assert isinstance(key, rsa.RSAPublicKey) and key.key_size == 3072
    assert tsa.extensions.get_extension_for_class(x509.ExtendedKeyUsage).critical
    # A second configure keeps them: what was signed before still verifies.
    before = (throwaway / code_signing.THROWAWAY_CA).read_bytes()
    assert code_signing.main(["configure", "--out", str(throwaway)]) == 0
    assert (throwaway / code_signing.THROWAWAY_CA).read_bytes() == before


def test_a_signed_file_verifies_with_its_timestamp_and_fails_once_changed(throwaway, tmp_path):
    signed = sign(throwaway, tmp_path / "Tarnwick.exe", fake_client())
    result = code_signing.verify_file(signed, throwaway / code_signing.THROWAWAY_CA)
    assert result.ok and result.timestamp_ok, result.report
    # Signed again (as a changed test build is), the old signature is replaced, not nested.
    again = code_signing.sign_bytes(signed.read_bytes(), throwaway / code_signing.CONFIG_NAME)
    assert "Number of verified signatures: 1" in code_signing.verify_file(
        sign(throwaway, tmp_path / "again.exe", again), throwaway / code_signing.THROWAWAY_CA).report
    data = bytearray(signed.read_bytes())
    data[0x210] ^= 0x01
    changed = tmp_path / "changed.exe"
    changed.write_bytes(bytes(data))
    assert not code_signing.verify_file(changed, throwaway / code_signing.THROWAWAY_CA).ok
    # Under another CA nothing verifies.
    other = tmp_path / "other"
    code_signing.make_throwaway(other)
    assert not code_signing.verify_file(signed, other / code_signing.THROWAWAY_CA).ok


@pytest.mark.skipif(not SOFTHSM.exists() or shutil.which("softhsm2-util") is None, reason="softhsm2 is not installed")
@pytest.mark.skipif(shutil.which("i686-w64-mingw32-g++-posix") is None, reason="the 32-bit mingw compiler is missing")
def test_a_build_signs_through_a_pkcs11_token(throwaway, tmp_path, monkeypatch):
    # A token of our own, holding only the throwaway leaf's key.
    tokens = tmp_path / "tokens"
    tokens.mkdir()
    config = tmp_path / "softhsm2.conf"
    config.write_text(f"directories.tokendir = {tokens}\nobjectstore.backend = file\nlog.level = ERROR\n")
    monkeypatch.setenv("SOFTHSM2_CONF", str(config))
    for command in (["--init-token", "--free", "--label", "tarnwick", "--pin", "4711", "--so-pin", "47114711"],
                    ["--import", str(throwaway / code_signing.THROWAWAY_LEAF_KEY), "--token", "tarnwick",
                     "--label", "code-signing", "--id", "01", "--pin", "4711"]):
        done = subprocess.run(["softhsm2-util", *command], capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stderr
    pin = tmp_path / "pin"
    pin.write_text("4711\n")

    build = tmp_path / "build"
    done = subprocess.run(
        ["cmake", "--preset", "windows-x86", "-B", str(build), "-DTARNWICK_BUILD_TESTS=OFF",
         "-DCODE_SIGNING_CERT=pkcs11:token=tarnwick;object=code-signing;type=private",
         f"-DCODE_SIGNING_PKCS11_MODULE={SOFTHSM}",
         f"-DCODE_SIGNING_PKCS11_CERT={throwaway / code_signing.THROWAWAY_LEAF}",
         f"-DCODE_SIGNING_PASSWORD_FILE={pin}"], cwd=ROOT, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "pkcs11_uri = pkcs11:token=tarnwick;object=code-signing;type=private" in (
        build / code_signing.CONFIG_NAME).read_text()

    # The build's own signing script, as it runs after linking.
    signed = sign(build, tmp_path / "Tarnwick.exe", fake_client())
    # Timestamped by the build's own throwaway timestamper: no server given.
    result = code_signing.verify_file(signed, throwaway / code_signing.THROWAWAY_CA,
                                      build / code_signing.THROWAWAY_CA)
    assert result.ok and result.timestamp_ok, result.report
    # Without the PIN the token signs nothing.
    pin.write_text("0000\n")
    unsigned = build / "unsigned.exe"
    unsigned.write_bytes(fake_client())
    refused = subprocess.run([str(build / code_signing.SIGN_SCRIPT), str(unsigned)], capture_output=True,
                             text=True, timeout=60)
    assert refused.returncode != 0 and unsigned.read_bytes() == fake_client()
    assert not (build / "unsigned.exe.signing").exists()


@pytest.mark.parametrize("case", ["unsigned", "changed after signing", "signed under another CA"])
def test_the_publisher_given_the_ca_refuses_an_executable_whose_signature_does_not_verify(
        throwaway, tmp_path, case):
    ca = throwaway / code_signing.THROWAWAY_CA
    key, _ = tmp_path / "key.pem", manifest_signing.make_key_pair(tmp_path / "key.pem", tmp_path / "key.pub.pem")
    settings = Settings.read(write_settings(tmp_path / "release.ini"))
    good = sign(throwaway, tmp_path / "good.exe", fake_client())
    tree = tmp_path / "tree"
    publish_release.publish(good, settings, tree, key, code_signing_ca=ca)
    assert publish_release.check_tree(tree, code_signing_ca=ca)["release"] == "1"

    if case == "unsigned":
        exe = tmp_path / "bad.exe"
        exe.write_bytes(fake_client(build=b"build 2", release=2))
    elif case == "changed after signing":
        data = bytearray(sign(throwaway, tmp_path / "bad.exe", fake_client(build=b"build 2", release=2)).read_bytes())
        data[0x210] ^= 0x01
        exe = tmp_path / "bad.exe"
        exe.write_bytes(bytes(data))
    else:
        other = tmp_path / "other"
        assert code_signing.main(["configure", "--out", str(other)]) == 0
        exe = sign(other, tmp_path / "bad.exe", fake_client(build=b"build 2", release=2))
    with pytest.raises(PublishError, match="does not verify"):
        publish_release.publish(exe, settings, tree, key, code_signing_ca=ca)
    # Nothing changed in the tree.
    assert publish_release.check_tree(tree, code_signing_ca=ca)["release"] == "1"

    # A tree published with it without the CA: check, given the CA, refuses it.
    unchecked = tmp_path / "unchecked"
    publish_release.publish(exe, settings, unchecked, key)
    assert publish_release.main(["check", str(unchecked)]) == 0
    assert publish_release.main(["check", str(unchecked), "--code-signing-ca", str(ca)]) == 1


@pytest.mark.skipif(shutil.which("makensis") is None, reason="makensis is not installed (nsis)")
def test_the_setup_unpacks_no_plug_in_that_would_go_unsigned(tmp_path):
    # A plug-in DLL the setup unpacked into $PLUGINSDIR would be an unsigned
    # program running from the player's temporary folder.
    client = tmp_path / "Tarnwick.exe"
    client.write_bytes(fake_client())
    done = subprocess.run(["makensis", "-V4", f"-DCLIENT_EXE={client}", f"-DOUTFILE={tmp_path / 'Setup.exe'}",
                           "-DVERSION=1.0.0.0", str(ROOT / "installer" / "Tarnwick.nsi")],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr
    used = [line for line in done.stdout.splitlines() if line.startswith("Plugin command:") or "$PLUGINSDIR" in line]
    assert used == [], "the setup uses plug-ins: sign their DLLs (copied, signed, !addplugindir)"
