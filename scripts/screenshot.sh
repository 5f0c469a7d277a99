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

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 640x480x24 -nolisten tcp &
xvfb=$!
trap 'kill "$app" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
if $windows; then
  build=$root/build-windows
  "$root/scripts/build.sh" "$build" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-toolchain.cmake" >/dev/null
  # A Wine prefix of its own, started on this display; Wine draws the frame.
  export WINEPREFIX=$build/wine-screenshot HOME=$build/wine-screenshot-home WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
  mkdir -p "$HOME"
  wineserver -k 2>/dev/null || true
  wineboot --init
  # Wine draws the caption buttons with Marlett. Debian's Wine does not load
  # the copy in fonts-wine by itself (the buttons then read "0 1 r"), but it
  # takes every font in the prefix's Fonts folder.
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  trap 'kill "$app" "$xvfb" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
  wine "$build/app/Zamkownik.exe" &
else
  "$root/scripts/build.sh" "$root/build" >/dev/null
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
