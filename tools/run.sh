#!/bin/sh
# Install, build and start Lumbrel.exe under Wine on the demo workspace: a Wine
# prefix of its own (BUILD_DIR/demo-prefix) where the stand-in builder plays
# both Visual Basic builders and a sample tree of projects opens at start-up
# (tools/demo/make-demo.sh). With a display the window appears there; without
# one it runs in Wine's virtual desktop under Xvfb and a screenshot is saved
# (its path is printed).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
sh "$top/tools/build.sh"
build=$(cd "$build" && pwd)
exe="$build/src/window/Lumbrel.exe"
standin="$build/tools/standin_builder/StandinBuilder.exe"
prefix=${LUMBREL_DEMO_PREFIX:-$build/demo-prefix}
session="$top/tools/wine-session.sh"

# Inside the session (the prefix exists by then): prepare the demo, then start
# the program in the sample tree.
start='sh "$1" "$WINEPREFIX" "$2" && cd "$WINEPREFIX/drive_c/Demo" && shift 2 && exec "$@"'
if [ -n "${DISPLAY:-}" ]; then
    exec sh "$session" "$prefix" sh -c "$start" sh "$top/tools/demo/make-demo.sh" "$standin" wine "$exe"
fi
shot=${LUMBREL_SCREENSHOT:-$build/lumbrel-screenshot.png}
LUMBREL_XVFB_SCREEN=1024x768x24 exec sh "$session" "$prefix" sh -c "$start" sh \
    "$top/tools/demo/make-demo.sh" "$standin" sh "$top/tools/screenshot.sh" "$exe" "$shot"
