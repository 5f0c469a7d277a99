#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no error may be left),
# unpacks it into a scratch folder, checks what it installs (the manual pages
# render, the copyright file and changelog are Debian's), then starts the
# installed program by its lower-case command on a virtual X server, waits for
# its window, checks that the window's class is the desktop entry's
# StartupWMClass, and closes it as the close box would: the program must end
# with exit code 0. Usage: installed_package_test.sh BUILD_DIR PROGRAM_ID VERSION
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

"$here/../scripts/pack-deb.sh" "$build" "$scratch/package"
deb="$scratch/package/zamkownik_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb"; ls "$scratch/package"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "FAIL: Depends lacks Qt: $(dpkg-deb -f "$deb" Depends)"; exit 1; }
# Errors fail; warnings and information are printed. The tags that do not
# apply are overridden in the package, each with its reason
# (packaging/lintian-overrides). lintian warns when run as root, as tests are.
# The programs are hardened as Debian's own: no hardening tag at any level.
# Its temporary files in the scratch folder: it leaves one behind.
TMPDIR=$scratch lintian -I --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2) >"$scratch/lintian" ||
  { cat "$scratch/lintian"; echo "FAIL: lintian"; exit 1; }
cat "$scratch/lintian"
! grep -q ' hardening-' "$scratch/lintian" || { echo "FAIL: lintian finds the programs not hardened"; exit 1; }

dpkg -x "$deb" "$scratch/root"
share="$scratch/root/usr/share"
for file in "$scratch/root/usr/bin/Zamkownik" "$scratch/root/usr/bin/zamkownik-cli" \
            "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
            "$share/icons/hicolor/scalable/apps/$id.svg" \
            "$share/doc/zamkownik/copyright" "$share/doc/zamkownik/changelog.gz"; do
  [ -f "$file" ] || { echo "FAIL: not installed: ${file#$scratch/root}"; exit 1; }
done
[ "$(readlink "$scratch/root/usr/bin/zamkownik")" = Zamkownik ] || { echo "FAIL: zamkownik is no link to Zamkownik"; exit 1; }

# lintian's overrides are the package's alone: an install from source has none.
[ -f "$share/lintian/overrides/zamkownik" ] || { echo "FAIL: the package lacks lintian's overrides"; exit 1; }
cmake --install "$build" --prefix "$scratch/from-source" >/dev/null
[ -x "$scratch/from-source/bin/zamkownik-cli" ] || { echo "FAIL: cmake --install installed no zamkownik-cli"; exit 1; }
[ ! -e "$scratch/from-source/share/lintian" ] || { echo "FAIL: cmake --install installed lintian's overrides"; exit 1; }

# The MIT licence, in the copyright file and in the metainfo.
grep -qx 'License: MIT' "$share/doc/zamkownik/copyright" || { echo "FAIL: the copyright file names no MIT licence"; exit 1; }
grep -q '<project_license>MIT</project_license>' "$share/metainfo/$id.metainfo.xml" ||
  { echo "FAIL: the metainfo's project_license is not MIT"; exit 1; }

# The copyright file in the machine-readable format; the changelog in
# Debian's, its newest entry this version, compressed without name or time.
head -n 1 "$share/doc/zamkownik/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "FAIL: the copyright file is not machine-readable"; exit 1; }
[ "$(dpkg-parsechangelog -l "$share/doc/zamkownik/changelog.gz" -S Version)" = "$version" ] ||
  { echo "FAIL: the changelog's newest entry is not $version"; exit 1; }
file "$share/doc/zamkownik/changelog.gz" | grep -q 'max compression' && ! file "$share/doc/zamkownik/changelog.gz" | grep -q ', last modified' ||
  { echo "FAIL: changelog.gz is not gzip -9n: $(file "$share/doc/zamkownik/changelog.gz")"; exit 1; }

# Each manual page, found by man in the package's tree under each of its
# commands and in each language, renders without a warning and says what the
# program is; the pages in both languages name the key that the window's
# form presets.
preset_key=$(/usr/bin/python3 -c '
import sys, xml.etree.ElementTree as tree
field = tree.parse(sys.argv[1]).find(".//widget[@name=\"EdtHaslo\"]/property[@name=\"text\"]/string")
print(field.text)' "$here/../app/resources/TFORM2.ui")
while read -r language command expected; do
  page=$(MANPATH="$share/man" man -L "$language" -w "$command") || { echo "FAIL: man finds no $command in $language"; exit 1; }
  case "$page" in "$share/man/"*) ;; *) echo "FAIL: man $command ($language) found $page"; exit 1 ;; esac
  text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man-warnings")
  [ ! -s "$scratch/man-warnings" ] || { echo "FAIL: $page:"; cat "$scratch/man-warnings"; exit 1; }
  grep -q "$expected" <<<"$text" || { echo "FAIL: $page says nothing of \"$expected\""; exit 1; }
done <<PAGES
en zamkownik not strong encryption
en Zamkownik not strong encryption
en zamkownik-cli EXIT STATUS
pl zamkownik nie silne szyfrowanie
pl Zamkownik nie silne szyfrowanie
pl zamkownik-cli KOD WYJŚCIA
en zamkownik preset key $preset_key
en zamkownik-cli preset key $preset_key
pl zamkownik ustalonego klucza $preset_key
pl zamkownik-cli ustawionym kluczem $preset_key
PAGES

for size in $(grep -E '^[0-9]+$' "$here/../app/resources/icon-sizes.txt"); do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/$id.png" ] || { echo "FAIL: no ${size}px icon"; exit 1; }
done
# Not even a hint or a pedantic note.
validation=$(desktop-file-validate "$share/applications/$id.desktop" 2>&1) && [ -z "$validation" ] ||
  { echo "$validation"; echo "FAIL: desktop-file-validate"; exit 1; }
validation=$(appstreamcli validate --pedantic --no-net "$share/metainfo/$id.metainfo.xml" 2>&1) &&
  ! grep -q '^[EWIP]: ' <<<"$validation" || { echo "$validation"; echo "FAIL: appstreamcli validate --pedantic"; exit 1; }

. "$here/start_xvfb.sh"
start_xvfb "$scratch" 800x600x24
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

title='Szyfrowanie/Deszyfrowanie;  autor: Wertolin'
"$scratch/root/usr/bin/zamkownik" 2>/dev/null &
app=$!
/usr/bin/python3 "$here/x11_window.py" wait "$title" "$app"
# The desktop ties the window to its entry by the class of its WM_CLASS.
wm_class=$(/usr/bin/python3 "$here/x11_window.py" class "$title")
startup_class=$(sed -n 's/^StartupWMClass=//p' "$share/applications/$id.desktop")
[ -n "$startup_class" ] && [ "$wm_class" = "$startup_class" ] ||
  { echo "FAIL: the window's class is '$wm_class', the desktop entry's StartupWMClass '$startup_class'"; exit 1; }
/usr/bin/python3 "$here/x11_window.py" close "$title"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || { echo "FAIL: the program ended with $status"; exit 1; }
echo "the installed program, started as zamkownik, showed its window of class $wm_class and ended with 0 when it was closed"
