#!/usr/bin/env python3
"""Authenticode signatures on the executables the build makes, through
osslsigncode (2.9 or later: its -TSA-certs/-TSA-key responder timestamps the
throwaway builds' signatures without a server).

    code_signing.py configure --out DIR [--cert P12 | --cert CERT;KEY | --cert pkcs11:URI]
                              [--pkcs11-module SO] [--pkcs11-cert CERT] [--password-file FILE]
                              [--timestamp-url URL]
    code_signing.py sign --config INI FILE...
    code_signing.py verify --ca CA.pem [--tsa-ca CA.pem] FILE

`configure` (CMake runs it) checks the settings and writes DIR/code-signing.ini,
which `sign` reads, and DIR/sign-executable, a script that signs the files it
is given with them (the build calls it after linking; the setup script hands
it to NSIS's !finalize and !uninstfinalize). Without --cert it signs with
throwaway certificates made once in DIR: code-signing-ca.pem, a CA; the
code-signing leaf code-signing.pem with its RSA 3072 key; and a timestamping
certificate from the same CA, code-signing-tsa.pem, whose key timestamps
each signature in place of a server.

`sign` signs each FILE in place with SHA-256 and a timestamp, replacing any
signature it had. `verify` exits 0 only when the signature verifies under the
CA and carries a timestamp that verifies under the TSA's CA; it prints
osslsigncode's report. Anything refused: the reason, exit 1.
"""

from __future__ import annotations

import argparse
import configparser
import datetime
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

OSSLSIGNCODE = "osslsigncode"
MIN_VERSION = (2, 9)
CONFIG_NAME = "code-signing.ini"
SIGN_SCRIPT = "sign-executable"
THROWAWAY_CA = "code-signing-ca.pem"
THROWAWAY_CA_KEY = "code-signing-ca-key.pem"
THROWAWAY_LEAF = "code-signing.pem"
THROWAWAY_LEAF_KEY = "code-signing-key.pem"
THROWAWAY_TSA = "code-signing-tsa.pem"
THROWAWAY_TSA_KEY = "code-signing-tsa-key.pem"
# Where Debian's libengine-pkcs11-openssl puts the OpenSSL engine.
PKCS11_ENGINES = ("/usr/lib/x86_64-linux-gnu/engines-3/pkcs11.so", "/usr/lib/x86_64-linux-gnu/engines-3/libpkcs11.so")
TIMEOUT = 120  # seconds for one osslsigncode run; a timestamp server may be slow
SIGN_NAME = "Strathvane game client"


class SigningError(Exception):
    """A file cannot be signed, or a signature does not verify; says why."""


# -- throwaway certificates ---------------------------------------------------------

def _write_private(path: Path, data: bytes) -> None:
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        os.write(fd, data)
    finally:
        os.close(fd)


def make_throwaway(folder: Path) -> None:
    """The CA, the code-signing leaf and the timestamping certificate in
    folder, made unless all are there (a configure run keeps them, so
    signatures made earlier still verify under the CA)."""
    names = (THROWAWAY_CA, THROWAWAY_CA_KEY, THROWAWAY_LEAF, THROWAWAY_LEAF_KEY, THROWAWAY_TSA, THROWAWAY_TSA_KEY)
    if all((folder / name).is_file() for name in names):
        return
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

    def key():
        # RSA: Smart App Control takes RSA signatures only.
        return rsa.generate_private_key(public_exponent=65537, key_size=3072)

    def name(common: str) -> x509.Name:
        return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Ostrabyte (throwaway)"),
                          x509.NameAttribute(NameOID.COMMON_NAME, common)])

    now = datetime.datetime.now(datetime.timezone.utc)
    start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=3650)

    def certificate(subject, public, issuer, signer, ca: bool, usage=None):
        builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(public)
                   .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
                   .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
                   .add_extension(x509.SubjectKeyIdentifier.from_public_key(public), critical=False))
        if ca:
            builder = builder.add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                                            critical=True)
        else:
            builder = builder.add_extension(x509.KeyUsage(True, False, False, False, False, False, False, False,
                                                          False), critical=True)
            # A timestamping certificate must carry its usage as critical (RFC 3161).
            builder = builder.add_extension(x509.ExtendedKeyUsage([usage]),
                                            critical=usage == ExtendedKeyUsageOID.TIME_STAMPING)
        return builder.sign(signer, hashes.SHA256())

    ca_key, leaf_key, tsa_key = key(), key(), key()
    ca_name = name("Tarnwick throwaway code-signing CA")
    ca = certificate(ca_name, ca_key.public_key(), ca_name, ca_key, True)
    leaf = certificate(name("Ostrabyte throwaway code signing"), leaf_key.public_key(), ca_name, ca_key, False,
                       ExtendedKeyUsageOID.CODE_SIGNING)
    tsa = certificate(name("Tarnwick throwaway timestamps"), tsa_key.public_key(), ca_name, ca_key, False,
                      ExtendedKeyUsageOID.TIME_STAMPING)
    folder.mkdir(parents=True, exist_ok=True)

    def pem(cert) -> bytes:
        return cert.public_bytes(serialization.Encoding.PEM)

    def private(k) -> bytes:
        return k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                               serialization.NoEncryption())

    for file_name, data in ((THROWAWAY_CA_KEY, private(ca_key)), (THROWAWAY_LEAF_KEY, private(leaf_key)),
                            (THROWAWAY_TSA_KEY, private(tsa_key))):
        _write_private(folder / file_name, data)
    # The leaf's chain goes into each signature, so a verifier needs only the CA.
    (folder / THROWAWAY_LEAF).write_bytes(pem(leaf) + pem(ca))
    (folder / THROWAWAY_TSA).write_bytes(pem(tsa) + pem(ca))
    (folder / THROWAWAY_CA).write_bytes(pem(ca))


# -- settings ----------------------------------------------------------------------

@dataclass
class Signer:
    """How to sign: one of pkcs12, cert+key, or a PKCS#11 key URI; and how to
    timestamp: a server or a responder key of our own."""
    pkcs12: str = ""
    cert: str = ""
    key: str = ""
    pkcs11_uri: str = ""
    pkcs11_module: str = ""
    pkcs11_engine: str = ""
    password_file: str = ""
    timestamp_url: str = ""
    tsa_cert: str = ""
    tsa_key: str = ""

    FIELDS = ("pkcs12", "cert", "key", "pkcs11_uri", "pkcs11_module", "pkcs11_engine", "password_file",
              "timestamp_url", "tsa_cert", "tsa_key")

    @classmethod
    def read(cls, path: Path) -> "Signer":
        parser = configparser.ConfigParser(interpolation=None)
        try:
            with open(path, encoding="utf-8") as file:
                parser.read_file(file)
        except (OSError, configparser.Error) as error:
            raise SigningError(f"signing settings {path}: {error}") from None
        section = parser["signing"] if parser.has_section("signing") else {}
        return cls(**{name: section.get(name, "") for name in cls.FIELDS})

    def write(self, path: Path) -> None:
        parser = configparser.ConfigParser(interpolation=None)
        parser["signing"] = {name: getattr(self, name) for name in self.FIELDS}
        text = io.StringIO()
        text.write("; Written by tools/code_signing.py configure; read by its sign command.\n")
        parser.write(text)
        # Only when it changes: the build signs again whenever it does.
        if not path.is_file() or path.read_text(encoding="utf-8") != text.getvalue():
            path.write_text(text.getvalue(), encoding="utf-8")

    def arguments(self) -> list[str]:
        """osslsigncode sign's arguments, without the files."""
        if self.pkcs11_uri:
            args = ["-pkcs11engine", self.pkcs11_engine, "-pkcs11module", self.pkcs11_module, "-key",
                    self.pkcs11_uri]
            # The token's certificate has the key's label and id.
            cert_uri = re.sub(r"([;:])type=private\b", r"\1type=cert", self.pkcs11_uri)
            args += ["-certs", self.cert] if self.cert else ["-pkcs11cert", cert_uri]
        elif self.pkcs12:
            args = ["-pkcs12", self.pkcs12]
        else:
            args = ["-certs", self.cert, "-key", self.key]
        if self.password_file:
            args += ["-readpass", self.password_file]
        args += ["-h", "sha256", "-n", SIGN_NAME]
        if self.timestamp_url:
            args += ["-ts", self.timestamp_url]
        elif self.tsa_cert:
            args += ["-TSA-certs", self.tsa_cert, "-TSA-key", self.tsa_key]
        return args


def osslsigncode_version() -> tuple[int, ...]:
    tool = shutil.which(OSSLSIGNCODE)
    if tool is None:
        raise SigningError("osslsigncode is not installed (tools/install-deps.sh installs it)")
    done = subprocess.run([tool, "--version"], capture_output=True, text=True, timeout=30)
    match = re.search(r"osslsigncode (\d+)\.(\d+)", done.stdout + done.stderr)
    if not match:
        raise SigningError(f"osslsigncode --version said nothing readable: {done.stdout[:200]!r}")
    return int(match.group(1)), int(match.group(2))


def _absolute(value: str, base: Path) -> str:
    return str((base / value).resolve()) if value else ""


def configured_signer(cert: str, pkcs11_module: str, password_file: str, timestamp_url: str,
                      throwaway: Path, base: Path, pkcs11_cert: str = "") -> Signer:
    """The signer for the build's settings (relative paths are base's);
    without a certificate, the throwaway one of the folder given."""
    version = osslsigncode_version()
    if version < MIN_VERSION:
        raise SigningError(f"osslsigncode {'.'.join(map(str, version))} is too old: the build needs "
                           f"{'.'.join(map(str, MIN_VERSION))} or later (tools/install-deps.sh installs it)")
    # A PKCS#11 URI separates its attributes with ";" itself.
    parts = [cert] if cert.startswith("pkcs11:") else [p for p in cert.split(";") if p]
    signer = Signer(password_file=_absolute(password_file, base), timestamp_url=timestamp_url)
    if not parts:
        make_throwaway(throwaway)
        signer.cert, signer.key = str(throwaway / THROWAWAY_LEAF), str(throwaway / THROWAWAY_LEAF_KEY)
    elif parts[0].startswith("pkcs11:"):
        if not pkcs11_module:
            raise SigningError("CODE_SIGNING_CERT names a PKCS#11 key: set CODE_SIGNING_PKCS11_MODULE to the "
                               "token's PKCS#11 library")
        engine = next((e for e in PKCS11_ENGINES if Path(e).is_file()), "")
        if not engine:
            raise SigningError("the OpenSSL PKCS#11 engine is not installed (libengine-pkcs11-openssl)")
        signer.pkcs11_uri, signer.pkcs11_engine = parts[0], engine
        signer.pkcs11_module = _absolute(pkcs11_module, base)
        # The certificate from the token, unless given as a file (a token
        # may hold only the key).
        signer.cert = _absolute(pkcs11_cert, base)
    elif len(parts) == 1:
        signer.pkcs12 = _absolute(parts[0], base)
    elif len(parts) == 2:
        signer.cert, signer.key = _absolute(parts[0], base), _absolute(parts[1], base)
    else:
        raise SigningError("CODE_SIGNING_CERT: a PKCS#12 file, a certificate and key PEM file, or a PKCS#11 URI")
    if not timestamp_url:
        # Without a server (a build that is no release) the throwaway
        # timestamping certificate stamps, so every signature carries one.
        make_throwaway(throwaway)
        signer.tsa_cert, signer.tsa_key = str(throwaway / THROWAWAY_TSA), str(throwaway / THROWAWAY_TSA_KEY)
    for name in ("pkcs12", "cert", "key", "pkcs11_module", "password_file"):
        value = getattr(signer, name)
        if value and not Path(value).is_file():
            raise SigningError(f"the signing {name.replace('_', ' ')} {value} is not a file")
    if timestamp_url and not re.match(r"https?://[^\s]+$", timestamp_url):
        raise SigningError(f"TIMESTAMP_URL is not an http or https address: {timestamp_url!r}")
    return signer


def write_sign_script(folder: Path, config: Path) -> Path:
    script = folder / SIGN_SCRIPT
    tool = Path(__file__).resolve()
    # Debian's interpreter, whose python3-cryptography the throwaway certificates need.
    python = "/usr/bin/python3" if Path("/usr/bin/python3").is_file() else sys.executable
    text = ("#!/bin/sh\n# Signs the files given with the build's signing settings (written at configure time).\n"
            f"exec '{python}' '{tool}' sign --config '{config}' \"$@\"\n")
    if not script.is_file() or script.read_text() != text:
        script.write_text(text)
    script.chmod(script.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return script


# -- signing and verifying --------------------------------------------------------

def _run(args: list[str]) -> subprocess.CompletedProcess:
    try:
        return subprocess.run([OSSLSIGNCODE, *args], capture_output=True, text=True, timeout=TIMEOUT,
                              stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise SigningError(f"osslsigncode did not finish within {TIMEOUT} s") from None


def unsigned_bytes(data: bytes) -> bytes:
    """data without its signature (unchanged when it has none)."""
    with tempfile.TemporaryDirectory(prefix="tarnwick-sign-") as folder:
        source, target = Path(folder) / "in.exe", Path(folder) / "out.exe"
        source.write_bytes(data)
        done = _run(["remove-signature", "-in", str(source), "-out", str(target)])
        return target.read_bytes() if done.returncode == 0 and target.is_file() else data


def sign_file(path: Path, signer: Signer) -> None:
    """Signs path in place; a signature it had is replaced."""
    staged = path.with_name(path.name + ".signing")
    staged.unlink(missing_ok=True)
    done = _run(["sign", *signer.arguments(), "-in", str(path), "-out", str(staged)])
    if done.returncode != 0 or not staged.is_file():
        staged.unlink(missing_ok=True)
        raise SigningError(f"osslsigncode could not sign {path}:\n{(done.stdout + done.stderr).strip()[-2000:]}")
    shutil.copymode(path, staged)
    os.replace(staged, path)


def sign_bytes(data: bytes, config: Path) -> bytes:
    """data signed with the settings in config (any signature it had, or the
    one a change made invalid, replaced); for the tests' changed builds."""
    signer = Signer.read(config)
    with tempfile.TemporaryDirectory(prefix="tarnwick-sign-") as folder:
        path = Path(folder) / "file.exe"
        path.write_bytes(unsigned_bytes(data))
        sign_file(path, signer)
        return path.read_bytes()


@dataclass
class Verification:
    ok: bool
    timestamp_ok: bool
    report: str


def verify_file(path: Path, ca: Path, tsa_ca: Path | None = None) -> Verification:
    """osslsigncode's verdict on path under the CA, and on its timestamp
    under the TSA's CA (the CA's unless given). Older osslsigncode passed a
    signature whose timestamp failed, so the timestamp's own lines decide."""
    done = _run(["verify", "-CAfile", str(ca), "-TSA-CAfile", str(tsa_ca or ca), "-in", str(path)])
    report = done.stdout + done.stderr
    timestamp_ok = bool(re.search(r"^Timestamp Server Signature verification: ok$", report, re.M)) and \
        not re.search(r"^Timestamp Server Signature verification: failed", report, re.M)
    ok = done.returncode == 0 and "Signature verification: ok" in report and "failed" not in report
    return Verification(ok, timestamp_ok, report)


# -- command line ------------------------------------------------------------------

def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="code_signing.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    configure = commands.add_parser("configure", help="check the build's signing settings and write them")
    configure.add_argument("--out", required=True, type=Path)
    configure.add_argument("--cert", default="")
    configure.add_argument("--pkcs11-module", default="")
    configure.add_argument("--pkcs11-cert", default="")
    configure.add_argument("--password-file", default="")
    configure.add_argument("--timestamp-url", default="")
    configure.add_argument("--base", type=Path, default=Path.cwd(), help="the folder relative paths are in")
    sign = commands.add_parser("sign", help="sign files in place with the settings written by configure")
    sign.add_argument("--config", required=True, type=Path)
    sign.add_argument("files", nargs="+", type=Path)
    verify = commands.add_parser("verify", help="verify a file's signature and its timestamp")
    verify.add_argument("--ca", required=True, type=Path)
    verify.add_argument("--tsa-ca", type=Path)
    verify.add_argument("file", type=Path)
    args = parser.parse_args(argv)
    try:
        if args.command == "configure":
            args.out = args.out.resolve()
            args.out.mkdir(parents=True, exist_ok=True)
            signer = configured_signer(args.cert, args.pkcs11_module, args.password_file, args.timestamp_url,
                                       args.out, args.base, args.pkcs11_cert)
            config = args.out / CONFIG_NAME
            signer.write(config)
            write_sign_script(args.out, config)
        elif args.command == "sign":
            signer = Signer.read(args.config)
            for path in args.files:
                sign_file(path, signer)
        else:
            result = verify_file(args.file, args.ca, args.tsa_ca)
            print(result.report.strip())
            if not (result.ok and result.timestamp_ok):
                raise SigningError(f"{args.file}: the signature does not verify" if not result.ok
                                   else f"{args.file}: no timestamp that verifies")
    except SigningError as error:
        print(f"code_signing.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
