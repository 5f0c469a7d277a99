#!/usr/bin/env bash
# Packs the Windows programs of a build tree twice, into PACKAGE_DIR:
#   Zamkownik-VERSION-win64.zip  Zamkownik.exe, zamkownik-cli.exe, README.txt, LICENSE.txt
#   Zamkownik-VERSION-win64.msi  the same, installed for all users (wixl)
# Both are the same bytes at every packing of a commit (check-reproducible.sh).
# ZAMKOWNIK_SIGN_EXE=COMMAND: run as COMMAND FILE.exe on each program before
# it is packed (scripts/release.sh signs them so).
# Usage: pack-windows.sh BUILD_DIR PACKAGE_DIR  (PACKAGE_DIR is emptied first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
package=$(realpath -m "$2")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Zamkownik-$version-win64
staging=$package/$name
rm -rf "$package"
mkdir -p "$staging"
cp "$build/app/Zamkownik.exe" "$build/cli/zamkownik-cli.exe" "$staging/"
# The user's README and the licence; Windows' own editors want CR LF, and
# Notepad before Windows 10 1903 reads UTF-8 as such only after a byte-order mark.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$root/packaging/windows/README.txt"; } >"$staging/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$staging/LICENSE.txt"
x86_64-w64-mingw32-strip "$staging"/*.exe
# strip writes the time of its run into the PE header, where the linker wrote
# none (--no-insert-timestamp), and a checksum over it: the header gets its
# zero back, and the checksum is made anew (the PE format's own sum).
/usr/bin/python3 - "$staging"/*.exe <<'PYTHON'
import struct, sys
for name in sys.argv[1:]:
    with open(name, 'rb') as exe:
        image = bytearray(exe.read())
    (pe_header,) = struct.unpack_from('<I', image, 0x3C)
    struct.pack_into('<I', image, pe_header + 8, 0)  # the COFF header's TimeDateStamp
    checksum_at = pe_header + 24 + 64                 # the optional header's CheckSum
    struct.pack_into('<I', image, checksum_at, 0)
    padded = image + b'\0' * (len(image) % 2)
    total = 0
    for (word,) in struct.iter_unpack('<H', padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    struct.pack_into('<I', image, checksum_at, (total & 0xFFFF) + len(image))
    with open(name, 'wb') as exe:
        exe.write(image)
PYTHON
if [ -n "${ZAMKOWNIK_SIGN_EXE:-}" ]; then
  for exe in "$staging"/*.exe; do $ZAMKOWNIK_SIGN_EXE "$exe"; done
fi

# The same bytes from the same commit: every entry dated by the last commit
# (SOURCE_DATE_EPOCH), in a fixed order, with no extra attributes. zip
# stores local time: UTC here, so that the date does not follow the builder's
# time zone.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
# The modes zip stores are fixed too, not those the builder's umask left.
find "$staging" -type d -exec chmod 0755 {} +
find "$staging" -type f -exec chmod 0644 {} +
chmod 0755 "$staging"/*.exe
find "$staging" -exec touch --no-dereference -d "@$epoch" {} +
(cd "$package" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$name.zip")
# The installer's codes follow from the version: a new version gets new
# ones, and the same version the same. The namespace is this program's own.
code() { /usr/bin/python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
  63a09fbe-f2b7-4e2f-8d8d-af60b477cd28 "$1 $version"; }
size_kb=$(( ($(cat "$staging"/* | wc -c) + 1023) / 1024 ))
# wixl takes the files it packs by paths relative to where it runs. It writes
# the time of its run into the package's summary, and a new package code: the
# time is the last commit's, the clock stopped there (faketime), and the
# summary is written again with this version's package code (msibuild).
cp "$root/app/resources/MAINICON.ico" "$package/"
at_commit_time() { TZ=UTC faketime -f "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" "$@"; }
(cd "$staging" && at_commit_time wixl --arch x64 -D Version="$version" -D Icon=../MAINICON.ico \
  -D ProductCode="$(code product)" -D SizeKB="$size_kb" -o "$package/$name.msi" "$root/packaging/windows/Zamkownik.wxs")
at_commit_time msibuild "$package/$name.msi" -s "Zamkownik $version" "Zamkownik maintainers" "x64;1033" "{$(code package)}"
rm "$package/MAINICON.ico"
rm -rf "$staging"
echo "$package/$name.zip"
echo "$package/$name.msi"
