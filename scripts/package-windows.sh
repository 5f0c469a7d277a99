#!/usr/bin/env bash
# Cross-builds the Windows programs and packs them (scripts/pack-windows.sh)
# into BUILD_DIR/package: Zamkownik-VERSION-win64.zip and .msi.
# Usage: package-windows.sh [BUILD_DIR [CMAKE_OPTIONS…]]  (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
shift || true
"$root/scripts/install-deps.sh"
# The programs only: what the packages hold.
ZAMKOWNIK_TARGETS="Zamkownik zamkownik-cli" \
  "$root/scripts/build.sh" "$build" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-toolchain.cmake" "$@"

"$root/scripts/pack-windows.sh" "$build" "$build/package"
