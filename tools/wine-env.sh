# Sourced by the test and demo scripts: a throwaway Wine prefix with a
# persistent wineserver and, when there is no display, an Xvfb of our own.
#   tarnwick_wine_start   sets WINEPREFIX, HOME, DISPLAY, WINE and starts them
#   tarnwick_wine_stop    ends what tarnwick_wine_start started
# Set TARNWICK_WINE_ROOT to keep the prefix in a folder of your choice.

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
        local n
        for n in $(seq 91 140); do
            [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
            TARNWICK_XVFB_PID=$!
            export DISPLAY=":$n"
            local i
            for i in $(seq 1 50); do
                [ -e "/tmp/.X11-unix/X$n" ] && break
                sleep 0.1
            done
            break
        done
        # A window manager: with one, Wine hides and destroys windows at once
        # (a bare X server costs seconds each) and xdotool can give focus.
        if command -v openbox >/dev/null; then
            openbox --sm-disable >/dev/null 2>&1 &
            TARNWICK_OPENBOX_PID=$!
        fi
    fi

    # Persistent from the start: without it every Wine process pays for a
    # server start of several seconds. The server needs the prefix folder.
    mkdir -p "$WINEPREFIX"
    "$WINESERVER" -p >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$WINE" wineboot.exe -i >/dev/null 2>&1
    fi
    # wineboot returns before the registry is flushed; wait for it.
    local i
    for i in $(seq 1 100); do
        [ -f "$WINEPREFIX/system.reg" ] && break
        sleep 0.2
    done
    return 0
}

tarnwick_wine_stop() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    if [ -n "${TARNWICK_OPENBOX_PID:-}" ]; then
        kill "$TARNWICK_OPENBOX_PID" 2>/dev/null || true
        wait "$TARNWICK_OPENBOX_PID" 2>/dev/null || true
    fi
    if [ -n "${TARNWICK_XVFB_PID:-}" ]; then
        kill "$TARNWICK_XVFB_PID" 2>/dev/null || true
        wait "$TARNWICK_XVFB_PID" 2>/dev/null || true
    fi
    if [ -n "${TARNWICK_WINE_OWNED_ROOT:-}" ]; then
        rm -rf "$TARNWICK_WINE_OWNED_ROOT"
    fi
    return 0
}
