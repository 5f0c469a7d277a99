#!/usr/bin/env bash
# Configures and builds one build tree, with as many jobs as there are cores.
# Usage: [ZAMKOWNIK_TARGETS="TARGET…"] build.sh BUILD_DIR [CMAKE_OPTIONS…]
# ZAMKOWNIK_TARGETS: build only these (default: everything).
# With ZAMKOWNIK_WARNINGS_AS_ERRORS=1 (the test script sets it) a compiler
# warning fails the build; otherwise a newer compiler's new warnings do not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
# What is built carries no date of its own but the last commit's (Qt's
# resource compiler reads it), so that a commit always builds the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
warnings_as_errors=OFF
[ "${ZAMKOWNIK_WARNINGS_AS_ERRORS:-0}" = 1 ] && warnings_as_errors=ON
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$warnings_as_errors "$@" >/dev/null
targets=()
for target in ${ZAMKOWNIK_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
