#!/bin/sh
# Installs what is missing, then configures (once) and builds the cross build
# in BUILD_DIR (default: build). Incremental on every later run.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
sh "$top/tools/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-mingw.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLUMBREL_WERROR="${LUMBREL_WERROR:-ON}"
fi
cmake --build "$build" --parallel "$(nproc)"
