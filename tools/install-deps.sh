#!/usr/bin/env bash
# Installs what building, testing and the demo need, from Debian's packages.
set -euo pipefail
packages=(
    cmake ninja-build g++ googletest
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
    wine wine64 fonts-wine xvfb xauth xdotool openbox x11-utils x11-xserver-utils imagemagick
    python3 python3-pytest python3-pytest-timeout python3-pil fonts-dejavu-core
    clang-format nsis
    clang libclang-rt-14-dev python3-cryptography chromium
    zlib1g-dev # the picture reader's unit tests deflate their pictures
    libgnutls30 # Wine's BCrypt does ECDSA (the manifest signature) through GnuTLS
    softhsm2 libengine-pkcs11-openssl # signing through a PKCS#11 token, tested with a software one
    gdb # tools/stress-starts: the stacks of a stalled client (tools/pe_stacks.py)
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Authenticode signing needs osslsigncode 2.9 (bookworm-backports; the
# release has 2.5); the end-to-end tests serve releases with nginx, whose
# system service must not start (it would take port 80).
/usr/bin/python3 "$(dirname "$0")/install_packages.py" backport osslsigncode 2.9
/usr/bin/python3 "$(dirname "$0")/install_packages.py" no-start nginx ||
    echo "!! nginx was not installed: the end-to-end tests against it will be skipped" >&2

# Ruffle and playwright-core for playing the progress movie in Chromium; the
# test that needs them says so and skips when they cannot be installed.
bash "$(dirname "$0")/ruffle/install.sh" || echo "!! Ruffle was not installed: the progress movie check will be skipped" >&2

# The shipped client is 32-bit: make 32-bit Windows programs run here if this
# machine allows it at all (bounded; never fails this script).
/usr/bin/python3 "$(dirname "$0")/win32_route.py" setup || true
