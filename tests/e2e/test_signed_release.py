"""Signed manifests and the real client under Wine: a fetched manifest that
does not verify (another key, another address, a value changed), or that
goes back to an earlier release, never replaces the copy an earlier start
verified and never starts an update; without such a copy the player is told
and the client ends, as it does for a manifest below the running build's own
release; a manifest of the running build's release offers nothing; and an
executable that is not the signed file (size, SHA-256) is neither handed
over to nor installed.

The update from a release that tools/publish-release signed is
test_update_cycle's, whose every update goes through it."""

import hashlib
import os

import pytest

from harness import (NEW_EXE_NAME, PUBLISHED_EXE_PATH, UPDATE_FAILED, answer, box_texts, leave_after_update_failure,
                     run_refused_self_install,
                     manifest_file, started_processes, wait_for_box)
from manifest_signing import make_key_pair, read_key_file, sign_manifest
from update_server import MANIFEST_PATH

EXE = r"C:\Games\Strathvane\Tarnwick.exe"
EXE_PATH = PUBLISHED_EXE_PATH
TRACES = "-all,trace+process,trace+msgbox"
UNVERIFIED = "The update information from the server could not be verified. Please try again later."


def one_character_off(text: str) -> str:
    return text[:-1] + ("0" if text[-1] != "0" else "1")


@pytest.fixture(scope="module")
def stranger_key(tmp_path_factory):
    """A key pair of nobody the build trusts."""
    folder = tmp_path_factory.mktemp("stranger")
    make_key_pair(folder / "key.pem", folder / "key.pub.pem")
    return read_key_file(folder / "key.pem", private=True)


def changed(key, change):
    """The signed values with one of them changed after signing."""
    return lambda client, values, stranger: manifest_file({**values, key: change(values[key])})


def signed_again(client, values: dict, key=None, address=None, **changes) -> bytes:
    values = {**values, **changes}
    return manifest_file({**values, "signature": sign_manifest(values, key or client.key,
                                                               address or client.manifest_address)})


def another_channel(client) -> str:
    """The manifest address of the same publisher's other channel: what the
    key also signs, and what a server could serve in this one's place."""
    return client.manifest_address.replace("/Kestrune/", "/KestruneBeta/")


# Each served over an earlier verified copy, from values signed for an update
# to the next build (release: the earlier copy's + 1).
TAMPERED = {
    "exever changed": changed("exever", one_character_off),
    "exesha256 changed": changed("exesha256", one_character_off),
    "exesize changed": changed("exesize", lambda size: str(int(size) + 1)),
    "release raised": changed("release", lambda release: str(int(release) + 1)),
    "a link changed": changed("loginweb", lambda _: "https://www.example.com/login.html"),
    "signature cut short": changed("signature", lambda signature: signature[:-8]),
    "signature missing": lambda client, values, stranger: manifest_file(
        {k: v for k, v in values.items() if k != "signature"}),
    "signed by another key": lambda client, values, stranger: signed_again(client, values, stranger),
    "signed for another address": lambda client, values, stranger: signed_again(
        client, values, address=another_channel(client)),
    # Validly signed, but an earlier release than the copy already verified
    # (and still above the running build's, so it would offer the update).
    "an older release replayed": lambda client, values, stranger: signed_again(
        client, values, release=str(int(values["release"]) - 2)),
    # Readers differ over which of two values counts: the client takes none.
    "a key twice": lambda client, values, stranger: manifest_file(values) + f"exever={values['exever']}\r\n".encode(),
}


@pytest.mark.parametrize("tamper", list(TAMPERED))
def test_a_manifest_that_does_not_verify_leaves_the_earlier_copy_deciding(client, stranger_key, tamper):
    client.place(EXE)
    # The earlier copy names the running build: its login follows.
    earlier = client.signed_manifest(client.exe_bytes, release=client.release + 2,
                                     loginweb=client.server.url("/earlier.html"))
    client.data_folder.mkdir(parents=True, exist_ok=True)
    client.version_txt.write_bytes(earlier)
    next_build = client.build_bytes(+1, b"the next build")
    client.server.put(EXE_PATH, next_build)
    offer = client.signed_values(next_build, release=client.release + 3, exeurl=client.server.url(EXE_PATH),
                                 loginweb=client.server.url("/login.html"))
    client.server.put(MANIFEST_PATH, TAMPERED[tamper](client, offer, stranger_key), "text/plain")

    process = client.start(EXE)
    assert client.close_login_windows(wait=60.0) == 1, "the client did not come up at the login"
    client.finish(process)

    log = (client.data_folder / "support.log").read_text().splitlines()
    assert len(client.manifest_requests()) == 1, log
    assert client.version_txt.read_bytes() == earlier
    assert client.server.requests(EXE_PATH) == []
    assert not client.progress_movie.exists()
    # One line for the support desk says the fetched manifest was refused.
    refused = [line for line in log if " manifest: " in line and line.endswith("; the earlier copy is read")]
    assert len(refused) == 1 and not any(" manifest: fetched " in line for line in log), log


def unsigned_running_build(client, stranger):
    # What a server that does not sign yet sends: the running build, unsigned.
    return client.exe_bytes, None, manifest_file({"exever": client.digest,
                                                  "loginweb": client.server.url("/login.html")}), "could not be verified"


def over_an_unsigned_copy(client, stranger):
    # An older client's copy counts for nothing, as if there were none.
    return (client.exe_bytes, manifest_file({"exever": client.digest}),
            client.signed_manifest(client.exe_bytes, key=stranger), "could not be verified")


def for_another_address(client, stranger):
    # The publisher's own key, but for its other channel, whose next build
    # would otherwise be an update here.
    offered = client.build_bytes(+1, b"the other channel's build")
    client.server.put(EXE_PATH, offered)
    served = client.signed_manifest(offered, exeurl=client.server.url(EXE_PATH), address=another_channel(client),
                                    loginweb=client.server.url("/other-channel.html"))
    return client.exe_bytes, None, served, "not the publisher's for this address"


def below_the_running_build(client, stranger):
    # Validly signed for this address, but a release older than the running
    # build's (a setup of the next release went out before its manifest, or
    # an old manifest is replayed after the cache cleaner took the copy).
    running = client.build_bytes(+1, b"the running build")
    client.server.put(EXE_PATH, client.exe_bytes)
    served = client.signed_manifest(client.exe_bytes, release=client.release, exeurl=client.server.url(EXE_PATH),
                                    loginweb=client.server.url("/old-login.html"))
    return running, None, served, f"names release {client.release}, below this build's {client.release + 1}"


@pytest.mark.parametrize("setup", [unsigned_running_build, over_an_unsigned_copy, for_another_address,
                                   below_the_running_build],
                         ids=["no earlier copy", "an unsigned earlier copy", "signed for another address",
                              "a release below the running build's"])
def test_an_unusable_manifest_without_a_verified_earlier_copy_tells_the_player_and_ends(
        client, stranger_key, setup):
    running, earlier, served, why = setup(client, stranger_key)
    installed = client.place(EXE, running)
    if earlier is not None:
        client.data_folder.mkdir(parents=True, exist_ok=True)
        client.version_txt.write_bytes(earlier)
    client.server.put(MANIFEST_PATH, served, "text/plain")
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    process = client.start(EXE)
    box = wait_for_box(timeout=90)
    assert box, "the player was not told"
    answer(box, "Return")
    # It ends by itself: a login window would keep it running.
    process.wait(30)

    assert box_texts(process.output()) == [UNVERIFIED]
    assert len(client.manifest_requests()) == 1
    kept = client.version_txt.read_bytes() if client.version_txt.exists() else None
    assert kept == earlier
    assert started_processes(process.output()) == []
    assert client.server.requests(EXE_PATH) == []
    assert installed.read_bytes() == running
    assert not (client.data_folder / NEW_EXE_NAME).exists()
    # One line for the support desk says why.
    log = (client.data_folder / "support.log").read_text().splitlines()
    refused = [line for line in log if " manifest: " in line and line.endswith("; the earlier copy is read")]
    assert len(refused) == 1 and why in refused[0], log


def test_a_signed_manifest_of_no_later_release_than_the_running_build_leads_to_the_login(client):
    client.place(EXE)
    # Another build, validly signed, but of the running build's own release.
    other = client.build_bytes(0, b"another build of the same release")
    client.server.put(EXE_PATH, other)
    served = client.serve_manifest(other, release=client.release, exeurl=client.server.url(EXE_PATH))

    process = client.start(EXE)
    assert client.close_login_windows(wait=60.0) == 1, "the client did not come up at the login"
    client.finish(process)

    assert client.version_txt.read_bytes() == served
    assert client.server.requests(EXE_PATH) == []
    assert not client.progress_movie.exists()


def other_than(exe: bytes) -> dict[str, str]:
    return {"exesha256": hashlib.sha256(exe + b"\0").hexdigest(), "exesize": str(len(exe) + 1)}


@pytest.mark.parametrize("lie", ["exesha256", "exesize"])
def test_a_download_that_is_not_the_signed_file_fails_and_leaves_the_installed_client(client, controls, lie):
    old = client.build_bytes(-1, b"an older build of the client")
    installed = client.place(EXE, old)
    served = client.exe_bytes
    client.server.put(EXE_PATH, served)
    # Its MD5 is the manifest's: only the signed SHA-256 or size tell.
    client.serve_manifest(served, exeurl=client.server.url(EXE_PATH), **{lie: other_than(served)[lie]})
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    first = client.start(EXE)
    leave_after_update_failure(first)
    client.wait_for_clients_to_end()

    assert client.server.requests(EXE_PATH), "nothing was downloaded"
    assert installed.read_bytes() == old
    assert not any("StartTempPathFile" in line for _, line in started_processes(first.output()))
    assert not (client.data_folder / NEW_EXE_NAME).exists()


def test_a_copy_in_the_data_folder_that_is_not_the_signed_file_installs_nothing(client, controls):
    old = client.build_bytes(-1, b"an older build of the client")
    installed = client.place(EXE, old)
    client.place(client.new_exe_win)
    # The copy's MD5 and size are the manifest's; its SHA-256 is not.
    client.serve_manifest(client.exe_bytes, exesha256=other_than(client.exe_bytes)["exesha256"])
    client.env = {**os.environ, "WINEDEBUG": TRACES}

    copy = run_refused_self_install(client, EXE)

    assert box_texts(copy.output()) == [UPDATE_FAILED]
    assert installed.read_bytes() == old
    assert not any("StartNewVersion" in line for _, line in started_processes(copy.output()))
