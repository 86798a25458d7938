"""The client's file properties and application manifest as Windows reads
them (tests/support/print_version_info.cpp under Wine), for the build under
test and, when it has been built, the shipped 32-bit client."""

from __future__ import annotations

import re
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

from conftest import ROOT

ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
SHIPPED = ROOT / "build" / "windows-x86" / "Tarnwick.exe"


def read_resources(prefix, build_dir: Path, program: Path) -> tuple[dict[str, str], str]:
    helper = build_dir / "print_version_info.exe"
    if not helper.is_file():
        pytest.fail(f"{helper} is missing: build the target print_version_info")
    code, output = prefix.run_tool(str(helper), "Z:" + str(program).replace("/", "\\"))
    assert code == 0, output
    head, _, manifest = output.replace("\r\n", "\n").partition("manifest:\n")
    fields = dict(line.split("=", 1) for line in head.splitlines() if "=" in line)
    return fields, manifest.strip()


def project_version(build_dir: Path) -> str:
    cache = (build_dir / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.*)$", cache, re.M).group(1).strip()


@pytest.fixture(params=["build under test", "shipped 32-bit client"])
def program(request, build_dir) -> Path:
    if request.param == "build under test":
        return build_dir / "Tarnwick.exe"
    if not SHIPPED.is_file():
        pytest.skip(f"{SHIPPED} is not built (cmake --preset windows-x86; tools/run-tests builds it)")
    return SHIPPED


def test_version_record_names_the_publisher_and_the_file(wine_prefix, build_dir, program):
    fields, _ = read_resources(wine_prefix, build_dir, program)

    version = fields["file.version"]
    assert re.fullmatch(r"\d+\.\d+\.\d+\.\d+", version), version
    assert version.startswith(project_version(build_dir) + ".")
    assert [fields["product.version"], fields["string.FileVersion"], fields["string.ProductVersion"]] == [version] * 3
    assert fields["file.type"] == "1"  # VFT_APP
    # US English, Unicode: the table Explorer and the task manager look up first.
    assert fields["translation"] == "040904b0"
    assert fields["string.CompanyName"] == "Ostrabyte"
    assert fields["string.OriginalFilename"] == "Tarnwick.exe"
    assert fields["string.FileDescription"] and fields["string.ProductName"]


def test_manifest_takes_effect_and_keeps_the_client_at_system_dpi(wine_prefix, build_dir, program):
    fields, manifest = read_resources(wine_prefix, build_dir, program)

    # The activation context made from the embedded manifest loads version 6.
    assert re.search(r"\\winsxs\\[^\\]*common-controls_[0-9a-f]+_6\.0\.", fields["comctl32"], re.I), fields
    root = ElementTree.fromstring(manifest)
    [level] = root.iter(ASM_V3 + "requestedExecutionLevel")
    assert level.get("level") == "asInvoker"
    systems = {e.get("Id") for e in root.iter(COMPATIBILITY + "supportedOS")}
    assert {WINDOWS_7, WINDOWS_10} <= systems
    # The windows are laid out in pixels; any DPI awareness would shrink the
    # picture-shaped login window and the title bar on larger settings.
    assert not [e.tag for e in root.iter() if "dpi" in e.tag.lower()]
