#!/bin/sh
# Runs one command inside a Wine session: the project's own prefix (created on
# first use), code page 932, an X display (Xvfb when DISPLAY is unset) and one
# wineserver that lives for the whole command. Everything it started is ended
# when the command ends.
#
#   tools/wine-session.sh PREFIX COMMAND [ARGS...]
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX COMMAND [ARGS...]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
WINEPREFIX=$(mkdir -p "$1" && cd "$1" && pwd)
shift

export WINEPREFIX
export LC_ALL=ja_JP.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

xvfb_pid=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -f "${displayfile:-}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
    displayfile=$(mktemp)
    # -displayfd lets Xvfb pick a free display, so parallel sessions never clash.
    Xvfb -displayfd 3 -screen 0 "${LUMBREL_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    tries=0
    while [ ! -s "$displayfile" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "wine-session: Xvfb did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$displayfile")"
    export DISPLAY
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-session: creating the Wine prefix (once)" >&2
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # Without these the two Japanese faces fall back to the same fixed-pitch font.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ ゴシック' /d IPAGothic /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
    wineserver -w
fi

# Wine's own Marlett font (package fonts-wine) draws the title bar's buttons,
# which are "0 1 r" without it. This Wine does not take it from its data
# folder, so it goes into the prefix's Fonts folder (also into older prefixes).
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
fi

# One persistent wineserver for the whole command: each Wine process then starts fast.
wineserver -p
# Start Wine's own background processes now, detached from our output: started
# later by a test, they would inherit its pipes and keep ctest waiting for them.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
# The Xvfb started above has no window manager, and Wine waits up to 2 s for
# one to acknowledge each window of the window manager's that it hides: every
# message box that closed froze its program for 2 s. Under Xvfb Wine shows and
# hides the windows itself; on a display of the user's the window manager does.
managed=N
if [ -z "$xvfb_pid" ]; then
    managed=Y
    export LUMBREL_USER_DISPLAY=1
fi
if ! grep -q "^\"Managed\"=\"$managed\"" "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f </dev/null >/dev/null 2>&1
fi

export LUMBREL_WINE_SESSION=1
status=0
"$@" || status=$?
exit $status
