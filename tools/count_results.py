"""Adds up the JUnit-style XML files under a folder (ctest writes one entry
per GoogleTest case, pytest one per test) and prints one closing line: "tests: N passed, N failed,
N skipped". The optional second argument is the number of suites that
failed; a suite that died before writing its results still counts as one
failure."""
import pathlib
import sys
import xml.etree.ElementTree as ET


def count(folder):
    passed = failed = skipped = 0
    for path in sorted(pathlib.Path(folder).rglob("*.xml")):
        # A case that fails and then fails its teardown too is written
        # twice: it counts once, as failed when any of its entries failed.
        cases: dict = {}
        for case in ET.parse(path).getroot().iter("testcase"):
            cases.setdefault((case.get("classname"), case.get("name")), []).append(case)
        for entries in cases.values():
            if any(e.find("failure") is not None or e.find("error") is not None for e in entries):
                failed += 1
            elif any(e.find("skipped") is not None or e.get("result") == "skipped" for e in entries):
                skipped += 1
            else:
                passed += 1
    return passed, failed, skipped


if __name__ == "__main__":
    p, f, s = count(sys.argv[1])
    failed_suites = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    f = max(f, failed_suites)
    print(f"tests: {p} passed, {f} failed, {s} skipped")
