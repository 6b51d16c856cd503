#!/bin/sh
# Builds the release zip a second time, in another folder, and compares it
# byte for byte with the first; checks each zip against the SHA256SUMS beside it.
#
#   rebuild_and_compare.sh FIRST_PACKAGE_BUILD_DIR SECOND_PACKAGE_BUILD_DIR
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
first=$(tail -n 1 "$1/package.log")
rm -rf "$2"
mkdir -p "$2"
log="$2/package.log"
if ! PACKAGE_BUILD_DIR="$2" sh "$top/tools/package.sh" >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
second=$(tail -n 1 "$log")
[ "$first" != "$second" ] || { echo "both builds wrote $first"; exit 1; }
for zip in "$first" "$second"; do
    (cd "$(dirname "$zip")" && sha256sum -c SHA256SUMS) || { echo "SHA256SUMS beside $zip does not match it"; exit 1; }
done
if ! cmp "$first" "$second"; then
    echo "two builds of one commit gave different zips:"
    (cd "$(dirname "$first")" && unzip -lv "$first") >"$2/first.txt" 2>&1 || true
    (cd "$(dirname "$second")" && unzip -lv "$second") >"$2/second.txt" 2>&1 || true
    diff "$2/first.txt" "$2/second.txt" || true
    exit 1
fi
echo "the same $(wc -c <"$first") bytes: $first and $second"
