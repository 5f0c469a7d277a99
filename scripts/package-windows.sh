#!/usr/bin/env bash
# Cross-builds the Windows programs and packs them twice, into BUILD_DIR/package:
#   Zamkownik-VERSION-win64.zip  Zamkownik.exe, zamkownik-cli.exe, README.md, LICENCE.txt
#   Zamkownik-VERSION-win64.msi  the same, installed for all users (wixl)
# Usage: package-windows.sh [BUILD_DIR [CMAKE_OPTIONS…]]  (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
shift || true
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-toolchain.cmake" "$@"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Zamkownik-$version-win64
package=$build/package
staging=$package/$name
rm -rf "$package"
mkdir -p "$staging"
cp "$build/app/Zamkownik.exe" "$build/cli/zamkownik-cli.exe" "$root/README.md" "$staging/"
# Windows' own editors want CR LF.
sed 's/$/\r/' "$root/packaging/copyright" >"$staging/LICENCE.txt"
x86_64-w64-mingw32-strip "$staging"/*.exe

(cd "$package" && zip -q -X -r "$name.zip" "$name")
# wixl takes the files it packs by paths relative to where it runs.
cp "$root/app/resources/MAINICON.ico" "$package/"
(cd "$staging" && wixl --arch x64 -D Version="$version" -D Icon=../MAINICON.ico \
  -o "$package/$name.msi" "$root/packaging/windows/Zamkownik.wxs")
rm "$package/MAINICON.ico"
rm -rf "$staging"
echo "$package/$name.zip"
echo "$package/$name.msi"
