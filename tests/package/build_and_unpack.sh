#!/bin/sh
# Builds the release zip with the project's own command, in a build folder of
# the test tree, and unpacks it into a fresh folder, as a user would.
#
#   build_and_unpack.sh PACKAGE_BUILD_DIR UNPACK_DIR
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
log="$1/package.log"
if ! PACKAGE_BUILD_DIR="$1" sh "$top/tools/package.sh" >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
zip=$(tail -n 1 "$log")
echo "unpacking $zip"
rm -rf "$2"
mkdir -p "$2"
cd "$2"
cmake -E tar xf "$zip"
