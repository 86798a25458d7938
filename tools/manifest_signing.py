"""The signature of an update manifest, as the client checks it.

The signed text is the header line "Tarnwick signed manifest 2", the line
"address=" followed by the address the client fetches the manifest from
(without its cache-defeating query), and then one "key=value" line per
signed key, in a fixed order, each ended by "\\n"; a key the manifest lacks
still has its line, with an empty value. The address is no key of the
manifest: each side puts in its own, so a manifest signed for another
game, channel or server does not verify where it is served in its place. The
signature is ECDSA P-256 over SHA-256 of that text, written as base64 of
the raw r||s (32 bytes each, big-endian): 88 characters.

Keys are PEM files: the private one PKCS#8 (unencrypted, mode 0600), the
public one SubjectPublicKeyInfo. Anything here that cannot be done raises
ValueError, saying why.
"""

from __future__ import annotations

import base64
import binascii
import os
from collections.abc import Iterable, Mapping
from pathlib import Path

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature, encode_dss_signature

SIGNED_TEXT_HEADER = b"Tarnwick signed manifest 2\n"
SIGNED_KEYS = ("exever", "exeurl", "loginweb", "offweb", "chaweb", "cusweb", "bbsweb", "noticeweb",
               "exesha256", "exesize", "release")
COORDINATE_SIZE = 32
SIGNATURE_SIZE = 2 * COORDINATE_SIZE
SIGNATURE_LENGTH = 88  # base64 of 64 bytes, with padding

PrivateKey = ec.EllipticCurvePrivateKey
PublicKey = ec.EllipticCurvePublicKey


def signed_text(values: Mapping[str, str], address: str) -> bytes:
    """The bytes signed for a manifest's values (as its reader returns them:
    trimmed) at address; keys other than the signed ones are not part of it."""
    if "\n" in address or "\r" in address or "?" in address or "#" in address:
        raise ValueError(f"{address!r} is no manifest address (no line break, query or fragment)")
    lines = [SIGNED_TEXT_HEADER, f"address={address}\n".encode("utf-8")]
    for key in SIGNED_KEYS:
        value = values.get(key, "")
        if "\n" in value or "\r" in value:
            # One line per key is what makes the text mean one manifest.
            raise ValueError(f"{key}: a line break cannot be signed")
        lines.append(f"{key}={value}\n".encode("utf-8"))
    return b"".join(lines)


# -- keys -----------------------------------------------------------------------

def _p256(key: object, where: str) -> None:
    curve = key.curve if isinstance(key, (PrivateKey, PublicKey)) else None
    if not isinstance(curve, ec.SECP256R1):
        kind = curve.name if curve else type(key).__name__
        raise ValueError(f"{where} is not a P-256 key ({kind}); the client checks P-256 signatures only")


def load_private_key(pem: bytes, where: str = "the private key") -> PrivateKey:
    try:
        key = serialization.load_pem_private_key(pem, password=None)
    except (ValueError, TypeError) as error:
        raise ValueError(f"{where} is not an unencrypted private key PEM: {error}") from None
    _p256(key, where)
    return key


def load_public_key(pem: bytes, where: str = "the public key") -> PublicKey:
    try:
        key = serialization.load_pem_public_key(pem)
    except (ValueError, TypeError) as error:
        raise ValueError(f"{where} is not a public key PEM: {error}") from None
    _p256(key, where)
    return key


def private_pem(key: PrivateKey) -> bytes:
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def public_pem(key: PublicKey) -> bytes:
    return key.public_bytes(serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo)


def public_point(key: PublicKey) -> bytes:
    """X||Y, 32 bytes each, big-endian: the form the client is built with."""
    numbers = key.public_numbers()
    return numbers.x.to_bytes(COORDINATE_SIZE, "big") + numbers.y.to_bytes(COORDINATE_SIZE, "big")


def write_new_file(path: str | os.PathLike, data: bytes, mode: int) -> None:
    """Writes a file that must not exist yet, created with mode (a private
    key is never readable by others, not even for a moment)."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)
    try:
        os.fchmod(fd, mode)
        os.write(fd, data)
    finally:
        os.close(fd)


def make_key_pair(private_path: str | os.PathLike, public_path: str | os.PathLike) -> PublicKey:
    """A fresh P-256 pair: the private key in private_path (mode 0600), the
    public one in public_path. Refuses to replace either file: a lost
    private key cannot be made again."""
    for path in (private_path, public_path):
        if os.path.lexists(path):
            raise ValueError(f"{path} already exists; a key is never overwritten")
    key = ec.generate_private_key(ec.SECP256R1())
    try:
        write_new_file(private_path, private_pem(key), 0o600)
    except OSError as error:
        raise ValueError(f"cannot write {private_path}: {error}") from None
    try:
        write_new_file(public_path, public_pem(key.public_key()), 0o644)
    except OSError as error:
        # Nothing was ever signed with it: no half pair is left behind.
        os.unlink(private_path)
        raise ValueError(f"cannot write {public_path}: {error}") from None
    return key.public_key()


def read_key_file(path: str | os.PathLike, private: bool) -> PrivateKey | PublicKey:
    try:
        pem = Path(path).read_bytes()
    except OSError as error:
        raise ValueError(f"cannot read {path}: {error}") from None
    return load_private_key(pem, str(path)) if private else load_public_key(pem, str(path))


# -- signatures -----------------------------------------------------------------------

def sign(text: bytes, key: PrivateKey) -> str:
    r, s = decode_dss_signature(key.sign(text, ec.ECDSA(hashes.SHA256())))
    raw = r.to_bytes(COORDINATE_SIZE, "big") + s.to_bytes(COORDINATE_SIZE, "big")
    return base64.b64encode(raw).decode("ascii")


def raw_signature(signature: str) -> bytes:
    """The 64 bytes of a signature value; ValueError unless it is exactly
    the 88 characters the client accepts."""
    try:
        raw = base64.b64decode(signature.encode("ascii"), validate=True)
    except (binascii.Error, UnicodeEncodeError):
        raw = b""
    # Only the one spelling of those bytes, so a signature is one string.
    if len(raw) != SIGNATURE_SIZE or base64.b64encode(raw).decode("ascii") != signature:
        raise ValueError(f"signature is not {SIGNATURE_LENGTH} characters of base64 for {SIGNATURE_SIZE} bytes")
    return raw


def verify(text: bytes, signature: str, keys: Iterable[PublicKey]) -> bool:
    """Whether signature is one of keys' over text (a malformed signature
    verifies under none)."""
    try:
        raw = raw_signature(signature)
    except ValueError:
        return False
    der = encode_dss_signature(int.from_bytes(raw[:COORDINATE_SIZE], "big"),
                               int.from_bytes(raw[COORDINATE_SIZE:], "big"))
    for key in keys:
        try:
            key.verify(der, text, ec.ECDSA(hashes.SHA256()))
            return True
        except InvalidSignature:
            continue
    return False


def sign_manifest(values: Mapping[str, str], key: PrivateKey, address: str) -> str:
    return sign(signed_text(values, address), key)


def verify_manifest(values: Mapping[str, str], keys: Iterable[PublicKey], address: str) -> bool:
    return verify(signed_text(values, address), values.get("signature", ""), keys)
