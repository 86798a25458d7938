"""A throwaway certificate authority for the HTTPS tests, made afresh in a
temporary folder each run: no key is ever kept in the repository.

    authority = Authority("Tarnwick test authority", folder)
    authority.cert_der             # what a Wine prefix is told to trust
    chain, key = authority.issue("server", ["127.0.0.1"])   # for the server
"""

from __future__ import annotations

import datetime
import ipaddress
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

DAY = datetime.timedelta(days=1)


def _now() -> datetime.datetime:
    return datetime.datetime.now(datetime.timezone.utc)


def _pem_key(key) -> bytes:
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


class Authority:
    def __init__(self, name: str, folder: Path):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self._key = ec.generate_private_key(ec.SECP256R1())
        subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
        self.cert = (
            x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
            .public_key(self._key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(_now() - DAY).not_valid_after(_now() + 2 * DAY)
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                         content_commitment=False, key_encipherment=False,
                                         data_encipherment=False, key_agreement=False, encipher_only=False,
                                         decipher_only=False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(self._key.public_key()), critical=False)
            .sign(self._key, hashes.SHA256()))
        self.cert_der = self.cert.public_bytes(serialization.Encoding.DER)
        self.cert_pem = self.cert.public_bytes(serialization.Encoding.PEM)
        self.cert_der_path = self.folder / "authority.der"
        self.cert_der_path.write_bytes(self.cert_der)
        self.cert_pem_path = self.folder / "authority.pem"
        self.cert_pem_path.write_bytes(self.cert_pem)

    def issue(self, label: str, hosts: list[str], expired: bool = False) -> tuple[Path, Path]:
        """A server certificate for hosts; returns (chain file, key file)."""
        key = ec.generate_private_key(ec.SECP256R1())
        names: list[x509.GeneralName] = []
        for host in hosts:
            # Wine matches the server name against DNS entries only, Windows
            # and Python also against IP entries: an address gets both.
            names.append(x509.DNSName(host))
            try:
                names.append(x509.IPAddress(ipaddress.ip_address(host)))
            except ValueError:
                pass
        start, end = (_now() - 10 * DAY, _now() - DAY) if expired else (_now() - DAY, _now() + 2 * DAY)
        cert = (
            x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, hosts[0])]))
            .issuer_name(self.cert.subject).public_key(key.public_key())
            .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
            .add_extension(x509.SubjectAlternativeName(names), critical=False)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(self._key.public_key()),
                           critical=False)
            .sign(self._key, hashes.SHA256()))
        chain = self.folder / f"{label}.pem"
        chain.write_bytes(cert.public_bytes(serialization.Encoding.PEM) + self.cert_pem)
        key_path = self.folder / f"{label}.key"
        key_path.write_bytes(_pem_key(key))
        key_path.chmod(0o600)
        return chain, key_path
