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
# The clones go; the results stay when they differ, for diffoscope or cmp.
keep=false
trap '$keep && rm -rf "$work/first" "$work/second-clone" || rm -rf "$work"' EXIT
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
     "$source/build-windows/app/Zamkownik.exe" "$source/build-windows/cli/zamkownik-cli.exe" \
     "$source/build-windows/package/"*.zip "$results/"
}

started=$SECONDS
echo "Building $commit at two paths (about two builds of each system) ..."
build_at "$work/first/zamkownik" "$work/first-results"
build_at "$work/second-clone/a/longer/path/zamkownik" "$work/second-results"

# Unpacks a package into a folder: a .deb's control and files, a zip's files.
unpack() {
  case $1 in
    *.deb) dpkg-deb -R "$1" "$2" ;;
    *.zip) unzip -q "$1" -d "$2" ;;
  esac
}

differing=0
for file in "$work/first-results"/*; do
  name=$(basename "$file")
  cmp -s "$file" "$work/second-results/$name" && continue
  differing=$((differing + 1))
  echo "DIFFERS: $name ($(cmp "$file" "$work/second-results/$name" 2>&1 | head -1))"
  case $name in
    *.deb | *.zip)
      unpack "$file" "$work/unpacked/first/$name"
      unpack "$work/second-results/$name" "$work/unpacked/second/$name"
      inner=$(diff -rq "$work/unpacked/first/$name" "$work/unpacked/second/$name" | head -1 || true)
      echo "  first file inside that differs: ${inner:-none, so the headers or times of the package itself}" ;;
  esac
done
echo "Compared $(ls "$work/first-results" | wc -l) files in $((SECONDS - started)) s."
if [ "$differing" -gt 0 ]; then
  keep=true
  echo "Not reproducible: $differing files differ. Both builds' results: $work/first-results, $work/second-results"
  exit 1
fi
echo "Identical: $(cd "$work/first-results" && ls | tr '\n' ' ')"
