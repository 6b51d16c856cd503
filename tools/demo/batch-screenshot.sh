#!/bin/sh
# Builds, prepares the demo workspace and runs one batch in it under Xvfb:
# every project selected, the 32-bit build confirmed, and a screenshot of the
# window, cut from the desktop around it, once the batch has ended (its path
# is printed). This is how the README's picture docs/screenshot-batch.png is made.
#
#   tools/demo/batch-screenshot.sh [OUTPUT.png]
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
sh "$top/tools/build.sh"
build=$(cd "$build" && pwd)
shot=${1:-$build/lumbrel-batch-screenshot.png}
# Absolute, since the session works in the demo tree.
shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
driver="$build/tools/demo/demo_driver.exe"

inside='
set -eu
sh "$1" "$WINEPREFIX" "$2"
cd "$WINEPREFIX/drive_c/Demo"
done_file=$(mktemp)
rm -f "$done_file"
# The driver starts Lumbrel in the virtual desktop, so the window has its frame.
wine explorer /desktop=shot,1024x768 "$3" "$4" "$(winepath -w "$done_file")" >/dev/null 2>&1 &
pid=$!
tries=0
while [ ! -s "$done_file" ] && [ $tries -lt 1800 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
outcome=$(cat "$done_file" 2>/dev/null || echo "no answer from the driver")
rm -f "$done_file"
if [ "$outcome" = ok ]; then
    sleep 1
    # The desktop around the window is one colour: trimmed away.
    import -window root "$5"
    convert "$5" -trim +repage "$5"
    echo "screenshot: $5"
fi
kill "$pid" 2>/dev/null || true
wineserver -k >/dev/null 2>&1 || true
wait "$pid" 2>/dev/null || true
if [ "$outcome" != ok ]; then
    echo "batch-screenshot: $outcome" >&2
    exit 1
fi
'
LUMBREL_XVFB_SCREEN=1024x768x24 exec sh "$top/tools/wine-session.sh" "${LUMBREL_DEMO_PREFIX:-$build/demo-prefix}" \
    sh -c "$inside" sh "$top/tools/demo/make-demo.sh" "$build/tools/standin_builder/StandinBuilder.exe" \
    "$driver" "$build/src/window/Lumbrel.exe" "$shot"
