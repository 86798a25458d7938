"""The stand-in controls under Wine, hosted by standins/standin_host.exe and
driven through standins/standin.py: they connect, answer as the driver says,
fire events into the host's sinks, journal the host's calls, honour a
cancelled navigation, call the host's UI handler, and draw their pictures."""

import io
import os
import queue
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "standins"))
import standin  # noqa: E402

BUILD = os.environ.get("TARNWICK_BUILD")
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
pytestmark = pytest.mark.skipif(not BUILD or not os.environ.get("WINEPREFIX"),
                                reason="needs TARNWICK_BUILD (windows-x64) and a Wine prefix (tools/run-tests)")


def artefact(name):
    return Path(BUILD) / "standins" / name


class Host:
    """standin_host.exe with its output lines in a queue."""

    def __init__(self, server, *kinds):
        self.lines = queue.Queue()
        self.seen = []
        self.proc = subprocess.Popen([WINE, str(artefact("standin_host.exe"))] + list(kinds),
                                     env=server.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", errors="replace").rstrip("\r\n"))

    def expect(self, prefix, timeout=15):
        """The next line starting with prefix (earlier lines are kept in seen)."""
        while True:
            try:
                line = self.lines.get(timeout=timeout)
            except queue.Empty:
                raise AssertionError("host never printed %r; it printed %s" % (prefix, self.seen))
            self.seen.append(line)
            if line.startswith(prefix):
                return line

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.flush()
                self.proc.wait(timeout=15)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


@pytest.fixture(scope="module")
def registered():
    """Registers the stand-ins; gives what Wine had registered for the browser."""
    wines_browser = standin.inproc_values(None, standin.BROWSER_CLSID)
    standin.register(dll_path=str(artefact("tarnwick_standins.dll")))
    yield wines_browser
    standin.unregister()


@pytest.fixture
def server():
    with standin.StandinServer() as s:
        yield s
        assert not s.errors


@pytest.fixture
def host_of(server):
    hosts = []

    def start(*kinds):
        hosts.append(Host(server, *kinds))
        return hosts[-1]

    yield start
    for h in hosts:
        h.close()


def screen_pixel(x, y):
    shot = subprocess.run(["import", "-window", "root", "png:-"], stdout=subprocess.PIPE, check=True).stdout
    return Image.open(io.BytesIO(shot)).convert("RGB").getpixel((x, y))


def test_player_answers_from_published_table_and_fires_events(registered, server, host_of):
    # Set at hello: the host reads "$version" right after creating the control.
    server.on_hello("flash", lambda c: (c.set_version("WIN 11,2,202,228"),
                                        c.publish("getUnfinishedInfo", standin.string_reply("Leave & go?"))))
    host = host_of("flash")
    flash = server.wait_control("flash")
    assert (flash.kind, flash.instance) == ("flash", 1)
    assert host.expect("version") == "version WIN 11,2,202,228"
    host.expect("ready")

    wmode = flash.wait_call("WMode")
    assert (wmode["dispid"], wmode["kind"], wmode["args"]) == (133, "propput", ["Direct"])
    load = flash.wait_call("LoadMovie")
    assert (load["dispid"], load["args"]) == (142, [0, "http://127.0.0.1/movie.swf"])
    assert flash.wait_call("GetIDsOfNames")["args"] == ["CallFunction"]

    # The host answers FSCommand("call", name) by calling the movie's function.
    reply = flash.fscommand("call", "getUnfinishedInfo")
    call = [c for c in reply["calls"] if c["method"] == "CallFunction"][0]
    assert call["args"] == [standin.invoke_request("getUnfinishedInfo")]
    assert call["result"] == "<string>Leave &amp; go?</string>"
    assert host.expect("CallFunction") == "CallFunction getUnfinishedInfo -> <string>Leave &amp; go?</string>"

    flash.unpublish("getUnfinishedInfo")
    reply = flash.fscommand("call", "getUnfinishedInfo")
    call = [c for c in reply["calls"] if c["method"] == "CallFunction"][0]
    assert call["hr"] == standin.DISP_E_EXCEPTION
    assert host.expect("CallFunction") == \
        "CallFunction getUnfinishedInfo failed 0x80020009 Error calling method on NPObject."

    request = standin.invoke_request("SetTitleText", "a<b")
    reply = flash.flashcall(request)
    assert reply["sinks"] == [standin.S_OK] and reply["return_value"] is None
    assert host.expect("FlashCall") == "FlashCall " + request

    state = flash.state()
    assert state["movie"] == "http://127.0.0.1/movie.swf" and state["properties"]["WMode"] == "Direct"


def test_page_navigation_cancel_frames_and_ui_handler(registered, server, host_of):
    host = host_of("browser")
    browser = server.wait_control("browser")
    # about:blank completes by itself; the page waits for the driver.
    host.expect("DocumentComplete about:blank")
    assert [p["url"] for p in browser.state()["pending"]] == ["http://127.0.0.1/page.html"]
    assert browser.wait_call("Navigate", iface="IDispatch")["args"] == ["about:blank", None, None, None, None]
    browser.complete()
    host.expect("DocumentComplete http://127.0.0.1/page.html")

    # The host installed its UI handler on the new document: call it.
    cases = [("GetHostInfo", {"flags": 0x10}, {"hr": standin.S_OK, "flags": 0x1C}),
             ("ShowContextMenu", {}, {"hr": standin.S_OK}),
             ("GetExternal", {}, {"hr": standin.E_NOTIMPL, "written": False}),
             ("TranslateAccelerator", {}, {"hr": standin.E_NOTIMPL})]
    for method, args, expected in cases:
        result = browser.ui_handler(method, **args)
        assert {k: result[k] for k in expected} == expected, method

    # The host cancels app: addresses; a cancelled navigation never completes.
    reply = browser.navigate("app://loadgame/http://127.0.0.1/game.swf")
    assert reply["cancelled"] and not reply["pending"]
    host.expect("BeforeNavigate2 app://loadgame/http://127.0.0.1/game.swf cancelled")
    with pytest.raises(standin.StandinError, match="no pending navigation"):
        browser.complete()
    reply = browser.navigate("http://127.0.0.1/next.html")
    assert not reply["cancelled"]
    assert browser.complete()["url"] == "http://127.0.0.1/next.html"

    # A frame is a browser object of its own, with its own document.
    reply = browser.frame("http://127.0.0.1/frame.html", name="side")
    assert reply["frame"] == 1
    assert any(c["object"] == "frame1.document" and c["method"] == "SetUIHandler" for c in reply["calls"])
    assert browser.ui_handler("GetHostInfo", frame=1)["flags"] == \
        standin.DOCHOSTUIFLAG_NO3DBORDER | standin.DOCHOSTUIFLAG_SCROLL_NO

    # A real right click asks the host's handler, which takes the menu away.
    left, top, right, bottom = browser.state()["window"]["screen"]
    subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "3"],
                   check=True)
    menu = browser.wait_call("WM_CONTEXTMENU")
    assert (menu["handler_hr"], menu["menu_shown"]) == (standin.S_OK, False)


def test_pictures_show_where_the_controls_are(registered, server, host_of):
    host = host_of("flash", "browser")
    flash = server.wait_control("flash")
    browser = server.wait_control("browser")
    host.expect("DocumentComplete about:blank")
    browser.complete()
    host.expect("DocumentComplete http://127.0.0.1/page.html")

    left, top, right, bottom = flash.state()["window"]["screen"]
    w, h = right - left, bottom - top
    m = max(2, min(w, h) // 10)
    stem = max(1, (h - 2 * m) // 5)
    assert screen_pixel(left + 2, top + 2) == standin.FLASH_PURPLE
    assert screen_pixel(left + m + stem // 2, top + h // 2) == standin.FLASH_ORANGE

    left, top, right, bottom = browser.state()["window"]["screen"]
    assert screen_pixel((left + right) // 2, top + 8) == standin.PAGE_BLUE
    # No scroll bar: the host's GetHostInfo asked for none.
    assert screen_pixel(right - 5, bottom - 30) == standin.PAGE_WHITE


def test_unregister_restores_wines_browser_and_progid_is_optional(registered):
    dll = str(artefact("tarnwick_standins.dll"))
    wines_browser = registered
    assert wines_browser[""].lower().endswith("ieframe.dll")
    standin.unregister()
    try:
        assert standin.inproc_values(None, standin.BROWSER_CLSID) == wines_browser
        assert standin.inproc_values(None, standin.FLASH_CLSID) is None
        assert not standin.progid_registered()

        standin.register(dll_path=dll, browser=False, progid=False)
        assert standin.registered_server(None, standin.FLASH_CLSID) == standin.windows_path(dll)
        assert standin.inproc_values(None, standin.BROWSER_CLSID) == wines_browser
        assert not standin.progid_registered()
    finally:
        standin.register(dll_path=dll)
    assert standin.progid_registered()
    assert standin.registered_server(None, standin.BROWSER_CLSID) == standin.windows_path(dll)


def test_a_closed_driver_server_frees_its_port_and_its_accept_thread():
    before = threading.active_count()
    s = standin.StandinServer()
    s.close()
    deadline = time.monotonic() + 5
    while threading.active_count() > before and time.monotonic() < deadline:
        time.sleep(0.01)
    assert threading.active_count() == before
    standin.StandinServer(port=s.port).close()
