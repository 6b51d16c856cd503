#!/bin/sh
# The whole test suite: install, build, then every test under Wine in one session.
# Exits non-zero on any failure. Extra arguments go to ctest (e.g. -R catalogue).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
sh "$top/tools/build.sh"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cd "$build"
exec sh "$top/tools/wine-session.sh" "$build/wineprefix" \
    ctest --output-on-failure --parallel "$jobs" --timeout 300 "$@"
