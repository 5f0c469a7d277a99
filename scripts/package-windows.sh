#!/usr/bin/env bash
# Cross-builds the Windows programs and packs them twice, into BUILD_DIR/package:
#   Zamkownik-VERSION-win64.zip  Zamkownik.exe, zamkownik-cli.exe, README.txt, LICENSE.txt
#   Zamkownik-VERSION-win64.msi  the same, installed for all users (wixl)
# The zip is the same bytes at every build of a commit (check-reproducible.sh).
# Usage: package-windows.sh [BUILD_DIR [CMAKE_OPTIONS…]]  (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
shift || true
"$root/scripts/install-deps.sh"
# The programs only: what the packages hold.
ZAMKOWNIK_TARGETS="Zamkownik zamkownik-cli" \
  "$root/scripts/build.sh" "$build" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-toolchain.cmake" "$@"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Zamkownik-$version-win64
package=$build/package
staging=$package/$name
rm -rf "$package"
mkdir -p "$staging"
cp "$build/app/Zamkownik.exe" "$build/cli/zamkownik-cli.exe" "$staging/"
# The user's README and the licence; Windows' own editors want CR LF.
sed 's/$/\r/' "$root/packaging/windows/README.txt" >"$staging/README.txt"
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

# The same bytes from the same commit: every entry dated by the last commit
# (SOURCE_DATE_EPOCH), in a fixed order, with no extra attributes. zip
# stores local time: UTC here, so that the date does not follow the builder's
# time zone.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
find "$staging" -exec touch --no-dereference -d "@$epoch" {} +
(cd "$package" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$name.zip")
# wixl takes the files it packs by paths relative to where it runs.
cp "$root/app/resources/MAINICON.ico" "$package/"
(cd "$staging" && wixl --arch x64 -D Version="$version" -D Icon=../MAINICON.ico \
  -o "$package/$name.msi" "$root/packaging/windows/Zamkownik.wxs")
rm "$package/MAINICON.ico"
rm -rf "$staging"
echo "$package/$name.zip"
echo "$package/$name.msi"
