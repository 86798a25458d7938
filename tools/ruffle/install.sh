#!/usr/bin/env bash
# Installs the pinned Ruffle and playwright-core (package-lock.json) that the
# progress movie check drives Debian's Chromium with. Quick when the installed
# tree already matches the lock.
set -euo pipefail
cd "$(dirname "$0")"
command -v npm >/dev/null || { echo "npm is not installed: cannot install Ruffle" >&2; exit 1; }
stamp=node_modules/.tarnwick-installed-lock.json
if cmp -s package-lock.json "$stamp" 2>/dev/null; then
    exit 0
fi
timeout 600 npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
