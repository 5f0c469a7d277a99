#!/usr/bin/env bash
# Starts the window in a virtual X server and saves a PNG picture of it.
# Usage: scripts/screenshot.sh [OUTPUT.png] (default docs/zamkownik.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/docs/zamkownik.png}
"$root/scripts/install-deps.sh"
for package in xvfb imagemagick x11-utils; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$package"
done
"$root/scripts/build.sh" "$root/build" >/dev/null

display=:97
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp &
xvfb=$!
trap 'kill "$app" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$root/build/app/Zamkownik" &
app=$!
for _ in $(seq 50); do
  DISPLAY=$display xwininfo -name 'Szyfrowanie/Deszyfrowanie;  autor: Wertolin' >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 1
geometry=$(DISPLAY=$display xwininfo -name 'Szyfrowanie/Deszyfrowanie;  autor: Wertolin' |
  awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print w "x" h "+" x "+" y}')
mkdir -p "$(dirname "$output")"
DISPLAY=$display import -window root -crop "$geometry" +repage "$output"
echo "$output"
