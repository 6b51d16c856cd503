#!/bin/sh
# Renders a batch's timeline page (batch-....html beside its record) to a PNG
# with headless Chromium, as a browser shows it. Not part of the suite.
#   tools/timeline-picture.sh PAGE.html OUTPUT.png [WIDTHxHEIGHT]
# Chromium is looked for on PATH (chromium, chromium-browser, google-chrome)
# or taken from CHROMIUM.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 PAGE.html OUTPUT.png [WIDTHxHEIGHT]" >&2
    exit 2
fi
page=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$(mkdir -p "$(dirname "$2")" && cd "$(dirname "$2")" && pwd)/$(basename "$2")
size=${3:-1100x700}
browser=${CHROMIUM:-}
if [ -z "$browser" ]; then
    for candidate in chromium chromium-browser google-chrome; do
        if command -v "$candidate" >/dev/null 2>&1; then
            browser=$candidate
            break
        fi
    done
fi
if [ -z "$browser" ]; then
    echo "timeline-picture: no Chromium found (install the chromium package, or set CHROMIUM)" >&2
    exit 1
fi
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# Chromium will not start as root without --no-sandbox; a user's run keeps its sandbox.
sandbox=""
[ "$(id -u)" = 0 ] && sandbox="--no-sandbox"
# shellcheck disable=SC2086
"$browser" --headless --disable-gpu $sandbox --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" \
    --hide-scrollbars --window-size="$(echo "$size" | tr x ,)" --screenshot="$out" "file://$page" >/dev/null 2>&1
[ -s "$out" ] || { echo "timeline-picture: Chromium wrote no picture" >&2; exit 1; }
echo "$out"
