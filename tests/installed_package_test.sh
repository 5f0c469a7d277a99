#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch folder, checks what it
# installs, then starts the installed program on a virtual X server, waits for
# its window and closes it as the close box would: the program must end with
# exit code 0. Usage: installed_package_test.sh BUILD_DIR PROGRAM_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-package-XXXXXX")
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb="$scratch/package/zamkownik_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb"; ls "$scratch/package"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "FAIL: Depends lacks Qt: $(dpkg-deb -f "$deb" Depends)"; exit 1; }

dpkg -x "$deb" "$scratch/root"
share="$scratch/root/usr/share"
for file in "$scratch/root/usr/bin/Zamkownik" "$scratch/root/usr/bin/zamkownik-cli" \
            "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
            "$share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -f "$file" ] || { echo "FAIL: not installed: ${file#$scratch/root}"; exit 1; }
done
for size in 16 24 32 48 64 128 256; do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/$id.png" ] || { echo "FAIL: no ${size}px icon"; exit 1; }
done
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

title='Szyfrowanie/Deszyfrowanie;  autor: Wertolin'
"$scratch/root/usr/bin/Zamkownik" 2>/dev/null &
app=$!
/usr/bin/python3 "$here/x11_window.py" wait "$title" 20
/usr/bin/python3 "$here/x11_window.py" close "$title"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || { echo "FAIL: the program ended with $status"; exit 1; }
echo "the installed program showed its window and ended with 0 when it was closed"
