#!/usr/bin/env bash
# Builds one commit twice, from two fresh clones at different paths, and
# compares what ships byte for byte: Zamkownik and zamkownik-cli, the Debian
# package, Zamkownik.exe and zamkownik-cli.exe, and the Windows zip. Names the
# first file that differs and fails; the MSI is built but not compared (wixl
# writes the time of the build and new GUIDs into it).
# Usage: check-reproducible.sh [COMMIT]  (default HEAD; uncommitted changes are not built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
"$root/scripts/install-deps.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-reproducible-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Each build compiles for real: a cache shared by the two would hide a
# difference.
export CCACHE_DISABLE=1
unset CMAKE_CXX_COMPILER_LAUNCHER SOURCE_DATE_EPOCH

# Builds the commit in a clone at SOURCE and copies what ships into RESULTS.
build_at() {
  local source=$1 results=$2
  git clone --quiet --no-checkout "$root" "$source"
  git -C "$source" checkout --quiet --detach "$commit"
  "$source/scripts/build.sh" "$source/build" -DZAMKOWNIK_TESTS=OFF -DZAMKOWNIK_BENCHMARKS=OFF
  cpack --config "$source/build/CPackConfig.cmake" -B "$source/build/package" >/dev/null
  "$source/scripts/package-windows.sh" "$source/build-windows" -DZAMKOWNIK_TESTS=OFF >/dev/null
  mkdir -p "$results"
  cp "$source/build/app/Zamkownik" "$source/build/cli/zamkownik-cli" "$source/build/package/"*.deb \
     "$source/build-windows/app/windows/Zamkownik.exe" "$source/build-windows/cli/zamkownik-cli.exe" \
     "$source/build-windows/package/"*.zip "$results/"
}

started=$SECONDS
echo "Building $commit at two paths (about two builds of each system) ..."
build_at "$work/first/zamkownik" "$work/first-results"
build_at "$work/second-clone/a/longer/path/zamkownik" "$work/second-results"

differing=0
for file in "$work/first-results"/*; do
  name=$(basename "$file")
  if ! cmp -s "$file" "$work/second-results/$name"; then
    echo "DIFFERS: $name ($(cmp "$file" "$work/second-results/$name" 2>&1 | head -1))"
    differing=$((differing + 1))
  fi
done
echo "Compared $(ls "$work/first-results" | wc -l) files in $((SECONDS - started)) s."
if [ "$differing" -gt 0 ]; then
  echo "Not reproducible: $differing files differ (the first one named above)."
  exit 1
fi
echo "Identical: $(cd "$work/first-results" && ls | tr '\n' ' ')"
