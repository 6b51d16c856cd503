#!/bin/sh
# Inside a Wine session: runs a program in Wine's virtual desktop (so the window
# has its frame), waits for its window, saves a screenshot of the X display and
# ends the program.
#   tools/screenshot.sh PROGRAM.exe OUTPUT.png [SECONDS]
set -eu
exe=$1
shot=$2
wait_s=${3:-4}
wine explorer /desktop=shot,1024x768 "$exe" >/dev/null 2>&1 &
pid=$!
sleep "$wait_s"
import -window root "$shot"
echo "screenshot: $shot"
kill "$pid" 2>/dev/null || true
wineserver -k >/dev/null 2>&1 || true
wait "$pid" 2>/dev/null || true
