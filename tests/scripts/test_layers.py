"""The include check that keeps the layers of src/ running one way."""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

import check_layers  # noqa: E402


def test_the_source_tree_keeps_its_layers():
    assert list(check_layers.violations(ROOT / "src")) == []


def write(root, name, text):
    path = root / "src" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def test_upward_and_sideways_includes_are_found(tmp_path):
    write(tmp_path, "base/Paths.cpp", '#include "framework/Wnd.h"\n#include "base/Paths.h"\n')
    write(tmp_path, "login/Login.cpp", '#include "update/UpdateDlg.h"\n#include "controls/BrowserControl.h"\n')
    write(tmp_path, "update/UpdateDlg.cpp", '#include "frame/ColorKeyDialog.h"\n#include "login/LoginDlg.h"\n')
    write(tmp_path, "frame/StripDialog.cpp", '#include "controls/BrowserControl.h"\n#include "login/LoginDlg.h"\n')
    write(tmp_path, "game/Game.cpp", '#include "cleaner/CacheCleanerDlg.h"\n#include "app/TarnwickApp.h"\n')
    found = list(check_layers.violations(tmp_path / "src"))
    assert len(found) == 5, found
    assert any("base may not include framework/Wnd.h" in f for f in found)
    assert any("login may not include update/UpdateDlg.h" in f for f in found)
    assert any("game may not include app/TarnwickApp.h" in f for f in found)
    # login and update are siblings on the frame: neither reaches into the other.
    assert any("update may not include login/LoginDlg.h" in f for f in found)
    assert any("frame may not include login/LoginDlg.h" in f for f in found)
