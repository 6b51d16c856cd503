#!/bin/sh
# The release: installs what is missing, makes the release build (optimised,
# no debug information, stripped, static) in a build folder of its own,
# PACKAGE_BUILD_DIR (default: build-release), and the zip a Windows user
# unpacks, with SHA256SUMS beside it. The zip's path is the last line printed.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${PACKAGE_BUILD_DIR:-$top/build-release}
sh "$top/tools/install-deps.sh"
# Configured every time: a tree left half-configured, or configured with other
# options by hand, still gives the release build.
cmake -S "$top" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF \
    -DLUMBREL_BUILD_BENCH=OFF \
    -DLUMBREL_WERROR="${LUMBREL_WERROR:-ON}"
# The zip's entries carry the time of the last commit, so one commit always
# packs to the same bytes (the programs' headers carry no link time at all).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
cmake --build "$build" --parallel "$(nproc)" --target lumbrel_zip
cat "$build/lumbrel_zip_path.txt"
