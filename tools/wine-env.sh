# Sourced by the test and demo scripts: a throwaway Wine prefix with a
# persistent wineserver and, when there is no display, an Xvfb of our own.
#   tarnwick_wine_start   sets WINEPREFIX, HOME, DISPLAY, WINE and starts them;
#                         returns 1 with a message when one of them does not
#                         come up in time
#   tarnwick_wine_stop    ends what tarnwick_wine_start started
# Set TARNWICK_WINE_ROOT to keep the prefix in a folder of your choice, and
# TARNWICK_WINE_WIN32=1 for a prefix that 32-bit programs will use: it is then
# made where they run (tools/win32_route.py exec), since a prefix made outside
# the qemu route's namespace has an empty syswow64.

TARNWICK_WINE_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

tarnwick_wine_start() {
    if [ -n "${TARNWICK_WINE_ROOT:-}" ]; then
        TARNWICK_WINE_OWNED_ROOT=""
        mkdir -p "$TARNWICK_WINE_ROOT"
    else
        TARNWICK_WINE_ROOT=$(mktemp -d /tmp/tarnwick-wine.XXXXXX)
        TARNWICK_WINE_OWNED_ROOT=$TARNWICK_WINE_ROOT
    fi
    export TARNWICK_WINE_ROOT WINE WINESERVER
    # wineboot links Desktop, Documents and the like to $HOME: keep them
    # inside the throwaway root.
    export TARNWICK_REAL_HOME="${TARNWICK_REAL_HOME:-$HOME}"
    export HOME="$TARNWICK_WINE_ROOT/home"
    export WINEPREFIX="$TARNWICK_WINE_ROOT/prefix"
    export WINEDEBUG="${WINEDEBUG:--all}"
    # No Mono or Gecko installers: nothing here can download them.
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
    # The persistent wineserver below needs the prefix folder to exist already.
    mkdir -p "$HOME" "$WINEPREFIX"

    TARNWICK_XVFB_PID=""
    TARNWICK_OPENBOX_PID=""
    if [ -z "${DISPLAY:-}" ]; then
        tarnwick_start_xvfb || return 1
        # A window manager: with one, Wine hides and destroys windows at once
        # (a bare X server costs seconds each) and xdotool can give focus.
        if command -v openbox >/dev/null; then
            openbox --sm-disable >/dev/null 2>&1 &
            TARNWICK_OPENBOX_PID=$!
        fi
    fi

    # Persistent from the start: without it every Wine process pays for a
    # server start of several seconds. The server needs the prefix folder.
    timeout 30 "$WINESERVER" -p >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        local boot=()
        [ "${TARNWICK_WINE_WIN32:-0}" = 1 ] && boot=(/usr/bin/python3 "$TARNWICK_WINE_TOOLS/win32_route.py" exec)
        if ! timeout --kill-after=10 "${TARNWICK_WINEBOOT_TIMEOUT:-300}" ${boot[@]+"${boot[@]}"} "$WINE" wineboot.exe -i >/dev/null 2>&1; then
            echo "wine-env: wineboot did not finish within ${TARNWICK_WINEBOOT_TIMEOUT:-300} s (prefix $WINEPREFIX)" >&2
            return 1
        fi
        if [ ${#boot[@]} -gt 0 ]; then
            # Wine's services started inside the namespace cannot start the
            # RPC service (every COM start of a 32-bit program then waits 10 s
            # for it): end them, so that the next program starts them outside.
            timeout 30 "$WINESERVER" -k >/dev/null 2>&1 || true
            timeout 30 "$WINESERVER" -w >/dev/null 2>&1 || true
            timeout 30 "$WINESERVER" -p >/dev/null 2>&1 || true
        fi
    fi
    # Wine's own Tahoma and Marlett (fonts-wine), which this Wine does not
    # load from its data folder: without them "MS Shell Dlg" falls back to a
    # wider face and dialog labels are cut short, and the caption buttons
    # draw letters instead of their glyphs. Windows has both.
    local font
    for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
        if [ -f "/usr/share/wine/fonts/$font" ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ]; then
            cp -n "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/" || true
        fi
    done
    # Wine closes the desktop when its last program ends and starts it anew
    # (seconds each) for the next one: with one test case per process that
    # would be every case. A minimised Notepad keeps it up for the session.
    if [ "${TARNWICK_KEEP_DESKTOP:-1}" = 1 ]; then
        timeout 60 "$WINE" start /min notepad.exe >/dev/null 2>&1 ||
            echo "wine-env: could not start the program that keeps the desktop up" >&2
    fi
    # wineboot returns before the registry is on disk: the server writes it
    # out within its save period of 30 s.
    local i
    for i in $(seq 1 450); do
        [ -f "$WINEPREFIX/system.reg" ] && return 0
        sleep 0.2
    done
    echo "wine-env: the prefix has no registry 90 s after wineboot ($WINEPREFIX/system.reg)" >&2
    return 1
}

# Starts an Xvfb on a display number it picks itself (-displayfd: no race
# with other servers starting at the same time) and exports DISPLAY.
tarnwick_start_xvfb() {
    local fdfile i
    fdfile="$TARNWICK_WINE_ROOT/xvfb-display"
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fdfile" >"$TARNWICK_WINE_ROOT/xvfb.log" 2>&1 &
    TARNWICK_XVFB_PID=$!
    # Xvfb writes the display number once it accepts connections.
    for i in $(seq 1 100); do
        if [ -s "$fdfile" ]; then
            export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
            # Tests may change this server's screen (its size); never a
            # display of someone else's.
            export TARNWICK_OWN_XVFB=1
            return 0
        fi
        kill -0 "$TARNWICK_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "wine-env: Xvfb did not come up within 10 s; its output:" >&2
    sed 's/^/    /' "$TARNWICK_WINE_ROOT/xvfb.log" >&2
    kill "$TARNWICK_XVFB_PID" 2>/dev/null
    wait "$TARNWICK_XVFB_PID" 2>/dev/null
    TARNWICK_XVFB_PID=""
    return 1
}

tarnwick_wine_stop() {
    # Only this prefix's server: WINEPREFIX names it.
    timeout 30 "$WINESERVER" -k >/dev/null 2>&1 || true
    timeout 30 "$WINESERVER" -w >/dev/null 2>&1 ||
        echo "wine-env: the Wine server of $WINEPREFIX did not end within 30 s" >&2
    if [ -n "${TARNWICK_OPENBOX_PID:-}" ]; then
        kill "$TARNWICK_OPENBOX_PID" 2>/dev/null || true
        wait "$TARNWICK_OPENBOX_PID" 2>/dev/null || true
    fi
    if [ -n "${TARNWICK_XVFB_PID:-}" ]; then
        kill "$TARNWICK_XVFB_PID" 2>/dev/null || true
        wait "$TARNWICK_XVFB_PID" 2>/dev/null || true
    fi
    unset TARNWICK_OWN_XVFB
    if [ -n "${TARNWICK_WINE_OWNED_ROOT:-}" ]; then
        rm -rf "$TARNWICK_WINE_OWNED_ROOT"
    fi
    return 0
}
