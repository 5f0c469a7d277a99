#!/usr/bin/env bash
# Cross-builds everything for Windows, packs it, and runs its tests under
# Wine, in a Wine prefix and home of their own inside the build folder.
# Arguments go to ctest (-R PATTERN: only those tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-windows
# The Linux tool, where built, is the reference for the Windows tool's results;
# its package goes into the release that a test signs.
linux_cli=$root/build/cli/zamkownik-cli
linux_build=$root/build
[ -x "$linux_cli" ] || linux_cli= linux_build=
# Builds the programs, and the zip and installer that a test installs.
"$root/scripts/package-windows.sh" "$build" -DZAMKOWNIK_LINUX_CLI="$linux_cli" -DZAMKOWNIK_LINUX_BUILD="$linux_build"
# Then the tests.
cmake --build "$build" --parallel "$(nproc)"

# Wine, in a prefix and home of its own in the build folder, on a display of
# its own for the window's tests.
. "$root/tests/start_wine.sh"
trap stop_wine EXIT
start_wine "$build" 1280x1024x24
# The desktop's process, started here for the same reason and kept alive by a
# minimised window for the whole run: started by a test's window, it held
# ctest's pipe until it ended, some 20 to 30 seconds after every window test.
wine start /min notepad.exe >/dev/null 2>&1
# A source that holds a window's run until its test lets it go
# (tests/windows/held_files.cpp): mounted with FUSE, and a folder beside it
# whose duzy.bin and duzy.enc lead to its file.
held=$build/held
g++ -std=c++20 -O2 -Wall -Wextra -Werror "$root/tests/windows/held_files.cpp" $(pkg-config --cflags --libs fuse3) \
  -o "$build/held_files"
fusermount3 -u "$held/mount" 2>/dev/null || true
rm -rf "$held"
mkdir -p "$held/mount" "$held/folder"
# Its output to a file: a process left holding the caller's output would
# keep the caller waiting.
"$build/held_files" "$held/mount" >"$build/held_files.log" 2>&1 &
held_files=$!
# Wine's processes first, so that nothing holds a file of the mount.
trap 'stop_wine; fusermount3 -u "$held/mount" || fusermount3 -uz "$held/mount" || true
      kill $held_files 2>/dev/null || true' EXIT
until mountpoint -q "$held/mount"; do
  kill -0 "$held_files" 2>/dev/null || { echo "FAIL: the held source's file system did not mount" >&2; exit 1; }
  sleep 0.1
done
ln -s ../mount/held.bin "$held/folder/duzy.bin"
ln -s ../mount/held.bin "$held/folder/duzy.enc"
ZAMKOWNIK_HELD_FOLDER=$(winepath -w "$held/folder") ZAMKOWNIK_HELD_RELEASE=$(winepath -w "$held/mount/release")
ZAMKOWNIK_HELD_MOUNT=$held/mount
export ZAMKOWNIK_HELD_FOLDER ZAMKOWNIK_HELD_RELEASE ZAMKOWNIK_HELD_MOUNT
# A disk too small for a test's result, where this user may mount one: a
# write error there must name its target.
small_disk=$build/small-disk
umount "$small_disk" 2>/dev/null || true
mkdir -p "$small_disk"
if mount -t tmpfs -o size=64k tmpfs "$small_disk" 2>/dev/null; then
  trap 'stop_wine; fusermount3 -u "$held/mount" || fusermount3 -uz "$held/mount" || true
        umount "$small_disk" || true; kill $held_files 2>/dev/null || true' EXIT
  ZAMKOWNIK_SMALL_DISK=$(winepath -w "$small_disk")
  export ZAMKOWNIK_SMALL_DISK
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
