#!/bin/sh
# Runs one Windows program under Wine. Used as CMake's cross-compiling emulator,
# so ctest starts every test .exe through it. Inside a session (tools/wine-session.sh)
# it only calls wine; on its own it opens a session of its own for the one program,
# using the prefix beside the program's build tree.
#
#   tools/wine-run.sh PROGRAM.exe [ARGS...]
set -eu
if [ -n "${LUMBREL_WINE_SESSION:-}" ]; then
    # Not exec: a program that Wine lets die of a signal in its teardown then
    # ends with an exit status (128 + the signal) instead of the signal itself,
    # so ctest judges the test by what it printed (tests/CMakeLists.txt).
    status=0
    wine "$@" || status=$?
    exit $status
fi
here=$(cd "$(dirname "$0")" && pwd)
prefix=${WINEPREFIX:-}
if [ -z "$prefix" ]; then
    # The build tree holds CMakeCache.txt somewhere above the program.
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ "$dir" != "/" ] && [ ! -f "$dir/CMakeCache.txt" ]; do
        dir=$(dirname "$dir")
    done
    [ -f "$dir/CMakeCache.txt" ] || dir=$(pwd)
    prefix="$dir/wineprefix"
fi
exec "$here/wine-session.sh" "$prefix" wine "$@"
