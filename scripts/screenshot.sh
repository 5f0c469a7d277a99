#!/usr/bin/env bash
# Starts the window in a virtual X server and saves a PNG picture of it: the
# Qt window, or with --windows the Win32 one under Wine.
# Usage: scripts/screenshot.sh [--windows] [OUTPUT.png]
# (default docs/zamkownik.png, or docs/zamkownik-windows.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=false
if [ "${1:-}" = --windows ]; then
  windows=true
  shift
fi
if $windows; then output=${1:-$root/docs/zamkownik-windows.png}; else output=${1:-$root/docs/zamkownik.png}; fi
"$root/scripts/install-deps.sh"
"$root/scripts/install-deps.sh" xvfb imagemagick x11-utils

. "$root/tests/start_wine.sh"
if $windows; then
  build=$root/build-windows
  "$root/scripts/build.sh" "$build" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-toolchain.cmake" >/dev/null
  # Wine in a prefix of its own, on a display of its own; Wine draws the frame.
  trap 'kill ${app:-} 2>/dev/null || true; stop_wine' EXIT
  start_wine "$build/screenshot" 640x480x24
  wine "$build/app/Zamkownik.exe" &
else
  "$root/scripts/build.sh" "$root/build" >/dev/null
  trap 'kill ${app:-} ${xvfb:-} 2>/dev/null || true' EXIT
  start_xvfb "$root/build" 640x480x24
  "$root/build/app/Zamkownik" &
fi
app=$!
title='Szyfrowanie/Deszyfrowanie;  autor: Wertolin'
for _ in $(seq 50); do
  xwininfo -name "$title" >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 1
geometry=$(xwininfo -name "$title" |
  awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print w "x" h "+" x "+" y}')
mkdir -p "$(dirname "$output")"
import -window root -crop "$geometry" +repage "$output"
echo "$output"
