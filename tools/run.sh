#!/bin/sh
# Install, build and start Lumbrel.exe under Wine. With a display the window
# appears there; without one it runs in Wine's virtual desktop under Xvfb and a
# screenshot is saved (its path is printed).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
sh "$top/tools/build.sh"
exe="$build/src/window/Lumbrel.exe"
if [ -n "${DISPLAY:-}" ]; then
    exec sh "$top/tools/wine-session.sh" "$build/wineprefix" wine "$exe"
fi
shot=${LUMBREL_SCREENSHOT:-$build/lumbrel-screenshot.png}
LUMBREL_XVFB_SCREEN=1024x768x24 exec sh "$top/tools/wine-session.sh" "$build/wineprefix" sh "$top/tools/screenshot.sh" "$exe" "$shot"
