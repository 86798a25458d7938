"""The build's Authenticode signatures, as players get them: the client, the
setup and the uninstaller a silent install writes each verify under the
build's throwaway CA with a timestamp that verifies; a client changed after
signing does not; and the signed client, published as it was built, passes
its own start-up check (the manifest's digest is that of the signed file)."""

from __future__ import annotations

import hashlib

import pytest

from code_signing import verify_file
from test_installer import SETUP, Setup

INSTALL_FOLDER = r"C:\Games\Signed Strathvane"


def assert_signed(client, path) -> None:
    result = verify_file(path, client.code_signing_ca)
    # osslsigncode before 2.x passed a file whose timestamp failed, so the
    # timestamp's own line decides too.
    assert result.ok, f"{path.name}: {result.report}"
    assert result.timestamp_ok, f"{path.name} has no timestamp that verifies:\n{result.report}"
    assert "Timestamp time:" in result.report and "Message digest algorithm  : SHA256" in result.report


def test_the_client_the_setup_and_the_uninstaller_it_writes_carry_timestamped_signatures(client, build_dir):
    program = build_dir / SETUP
    if not program.is_file():
        pytest.fail(f"{program} is missing: build it with `cmake --build <build> --target installer`")
    setup = Setup(client, program)
    setup.clean()
    try:
        assert_signed(client, build_dir / "Tarnwick.exe")
        assert_signed(client, program)
        exe = setup.install(INSTALL_FOLDER)
        installed = client.prefix.to_unix(exe)
        assert installed.read_bytes() == client.exe_bytes
        assert_signed(client, installed)
        assert_signed(client, client.prefix.to_unix(INSTALL_FOLDER + r"\uninstall.exe"))
    finally:
        setup.clean()


@pytest.mark.parametrize("change", ["a byte of the code", "bytes after the signature", "release number"])
def test_a_client_changed_after_signing_fails_verification(client, tmp_path, change):
    data = bytearray(client.exe_bytes)
    if change == "a byte of the code":
        data[0x1000] ^= 0x01
    elif change == "bytes after the signature":
        data += b"appended"
    else:
        from release_number import with_release
        data = bytearray(with_release(bytes(data), client.release + 1))
    changed = tmp_path / "Tarnwick.exe"
    changed.write_bytes(bytes(data))
    assert not verify_file(changed, client.code_signing_ca).ok
    # Signed again, as the tests and the demo do with every changed build.
    if change == "release number":
        again = tmp_path / "again.exe"
        again.write_bytes(client.build_bytes(+1))
        assert_signed(client, again)


def test_the_signed_client_published_as_built_passes_its_own_start_up_check(client, controls):
    installed = client.place(r"C:\Games\Strathvane\Tarnwick.exe")
    tree = client.publish(loginweb="/login.html")
    served = tree.joinpath(*client.published_exe_path.strip("/").split("/")).read_bytes()
    assert served == client.exe_bytes and hashlib.md5(served).hexdigest() == client.digest

    process = client.start(r"C:\Games\Strathvane\Tarnwick.exe")
    # The login comes only after a check that found the running file to be
    # the manifest's.
    assert client.close_login_windows(wait=60) == 1, process.output()
    client.finish(process)
    assert installed.read_bytes() == client.exe_bytes
    assert client.server.requests(client.published_exe_path) == []
