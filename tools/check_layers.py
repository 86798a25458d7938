#!/usr/bin/env python3
"""Checks that the includes of src/ run one way through the layers.

From the bottom up: base, framework, controls (the shared player and browser
wrappers), frame (the translucent background, the colour-keyed dialog and the
button strip that login and update both sit on), the subsystems (update,
login, game, cleaner) and app. A layer may include its own files and those of
the layers below it. Between subsystems only game -> cleaner (Clear Cache) is
allowed. Prints every offending line; exit status 1 when there is
one.
"""
import pathlib
import re
import sys

LOWER = {
    "base": set(),
    "framework": {"base"},
    "controls": {"base", "framework"},
    "frame": {"base", "framework", "controls"},
    "update": {"base", "framework", "controls", "frame"},
    "login": {"base", "framework", "controls", "frame"},
    "game": {"base", "framework", "controls", "cleaner"},
    "cleaner": {"base", "framework", "controls"},
    "app": {"base", "framework", "controls", "frame", "update", "login", "game", "cleaner"},
}
# Generated or resource headers that sit outside the layers.
NEUTRAL = {"BuildSettings.h", "PublisherKeyList.h", "resource.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def violations(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in LOWER:
            yield f"{path}: folder {layer!r} belongs to no layer"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) in NEUTRAL:
                continue
            target = match.group(1).split("/")[0] if "/" in match.group(1) else None
            if target is None:
                yield f"{path}:{number}: include {match.group(1)!r} names no layer folder"
            elif target != layer and target not in LOWER[layer]:
                yield f"{path}:{number}: {layer} may not include {match.group(1)}"


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    found = list(violations(root / "src"))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
