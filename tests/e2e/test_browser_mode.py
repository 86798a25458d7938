"""The embedded browser's document mode and its script errors, with the real
client under Wine. Wine has no HTML engine here, so neither the mode nor a
script error can show on the screen: the mode is the registry value the
browser reads (FEATURE_BROWSER_EMULATION, named after the program), and a
script error is played by the stand-in browser, which asks the client's
control site for its command target as MSHTML does and reports what the
client answered."""

import re
import sys
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "standins"))

import standin  # noqa: E402
from demo_login import start_login  # noqa: E402
from harness import NEW_EXE_NAME  # noqa: E402

EXE = r"C:\Games\Strathvane\Tarnwick.exe"
EMULATION_KEY = r"HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
EDGE_MODE = 11001
SCRIPT_ERROR_LINE = "browser: a page's script error not shown"


def emulation_values(prefix) -> dict[str, tuple[str, str]]:
    """The key's values as `reg query` shows them: {name: (type, data)}."""
    code, output = prefix.run_tool("reg", "query", EMULATION_KEY)
    if code != 0:
        return {}
    return {m.group(1): (m.group(2), m.group(3))
            for m in re.finditer(r"^\s+(\S+)\s+(REG_\w+)\s+(.*?)\s*$", output, re.M)}


def set_value(prefix, name: str, kind: str, data: str) -> None:
    code, output = prefix.run_tool("reg", "add", EMULATION_KEY, "/v", name, "/t", kind, "/d", data, "/f")
    assert code == 0, output


def delete_value(prefix, name: str) -> None:
    prefix.run_tool("reg", "delete", EMULATION_KEY, "/v", name, "/f")


@pytest.fixture
def emulation(wine_prefix):
    """The key as a test leaves it matters to the next: the client's value
    and the stand-in program's go afterwards."""
    yield wine_prefix
    for name in ("Tarnwick.exe", "Other.exe", NEW_EXE_NAME):
        delete_value(wine_prefix, name)


# What may stand there before the client starts: nothing, an older mode, or
# the right number in the wrong type (a string), which the browser ignores.
BEFORE = {
    "missing": None,
    "an older mode": ("REG_DWORD", "7000"),
    "the number as text": ("REG_SZ", "11001"),
}


@pytest.mark.parametrize("before", BEFORE.values(), ids=BEFORE.keys())
def test_a_plain_start_names_the_client_for_the_edge_mode_and_touches_nothing_else(
        client, controls, emulation, before):
    delete_value(emulation, "Tarnwick.exe")
    if before:
        set_value(emulation, "Tarnwick.exe", *before)
    # Another program's choice is its own.
    set_value(emulation, "Other.exe", "REG_DWORD", "9999")
    earlier = set(emulation_values(emulation))
    client.place(EXE)
    client.serve_manifest(exever=client.digest)

    client.run(EXE)

    values = emulation_values(emulation)
    assert values["Tarnwick.exe"] == ("REG_DWORD", hex(EDGE_MODE))
    assert values["Other.exe"] == ("REG_DWORD", hex(9999))
    assert set(values) == earlier | {"Tarnwick.exe"}
    client.clean()


def test_the_copy_that_installs_an_update_names_nothing_in_the_key(client, controls, emulation):
    """The downloaded copy runs from the data folder under a name of its
    own and shows no browser: only the client it installs is named."""
    delete_value(emulation, "Tarnwick.exe")
    client.place(EXE, client.build_bytes(-1, b"an older build of the client"))
    client.publish()

    first = client.start(EXE)
    first.wait()
    client.wait_for_clients_to_end()

    assert client.prefix.to_unix(EXE).read_bytes() == client.exe_bytes, "the update did not install"
    values = emulation_values(emulation)
    assert values.get("Tarnwick.exe") == ("REG_DWORD", hex(EDGE_MODE))
    assert NEW_EXE_NAME not in values
    client.clean()



def complete_when_asked(browser, url: str, timeout: float = 60.0) -> None:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(p.get("url") == url for p in browser.state().get("pending") or []):
            browser.complete(url=url)
            return
        time.sleep(0.2)
    raise AssertionError(f"the client never navigated to {url}")


def assert_suppressed(reply: dict, found: str = "query_interface") -> None:
    assert reply["found"] == found, reply
    assert reply["hr"] == "0x00000000", reply
    assert (reply["out_vt"], reply["out"]) == (11, True), reply  # VT_BOOL, VARIANT_TRUE: scripts go on
    assert reply["dialog"] is False and reply["suppressed"] is True, reply
    [exec_call] = [c for c in reply["calls"] if c["iface"] == "IOleCommandTarget"]
    assert exec_call["suppressed"] is True, exec_call


def test_the_login_page_script_errors_show_no_dialog_and_leave_one_line_per_page(client, standins, emulation):
    """The mode is set before the first browser exists: read while the
    client waits for its first browser to be created."""
    delete_value(emulation, "Tarnwick.exe")
    at_creation = {}
    standins.on_hello("browser", lambda control: at_creation.setdefault(
        control.instance, emulation_values(emulation).get("Tarnwick.exe")))
    client.place(EXE)
    login = start_login(client, standins, EXE)
    assert at_creation.get(1) == ("REG_DWORD", hex(EDGE_MODE))
    browser, pid = login.browser, login.browser.pid

    # Two errors of one page, asked for the two ways MSHTML may ask.
    assert_suppressed(browser.script_error())
    assert_suppressed(browser.script_error(via="query_service"), found="query_service")
    assert client.support_events(pid).count(SCRIPT_ERROR_LINE) == 1

    # Groups the client does not know keep the browser's own answer.
    assert browser.script_error(group="other")["hr"] == "0x80040104"  # OLECMDERR_E_UNKNOWNGROUP
    assert browser.script_error(group="none")["hr"] == "0x80040100"  # OLECMDERR_E_NOTSUPPORTED

    # The page goes on to another one of its own: a new page, a new line.
    news = client.server.url("/news.html")
    assert browser.navigate(news)["pending"] is True
    complete_when_asked(browser, news)
    assert_suppressed(browser.script_error())
    assert_suppressed(browser.script_error())
    assert client.support_events(pid).count(SCRIPT_ERROR_LINE) == 2
    assert login.process.returncode is None
    client.finish(login.process)


def test_the_update_notice_page_script_errors_show_no_dialog(client, standins):
    client.place(EXE, client.build_bytes(-1, b"an older build of the client"))
    client.publish(noticeweb="/notice.html")
    # The download crawls, so the update dialog stays while the page is tried.
    client.server.set_fault(client.published_exe_path, "slow", chunk=1024, delay=0.5)
    client.env = standins.env()
    process = client.start(EXE)
    browser = standins.wait_control("browser", timeout=60)
    complete_when_asked(browser, client.server.url("/notice.html"))

    assert_suppressed(browser.script_error())
    assert_suppressed(browser.script_error())
    assert client.support_events(browser.pid).count(SCRIPT_ERROR_LINE) == 1
    assert process.returncode is None
    client.clean()
