#!/usr/bin/env bash
# Builds one commit twice, from two fresh clones at different paths and
# under different umasks, and compares what ships byte for byte: Zamkownik
# and zamkownik-cli, the Debian package, Zamkownik.exe and zamkownik-cli.exe,
# the Windows zip and the MSI.
# Names each file that differs, and the first part inside it, and fails.
# Usage: check-reproducible.sh [COMMIT]  (default HEAD; uncommitted changes are not built)
# ZAMKOWNIK_FIRST_BUILDS="LINUX_BUILD WINDOWS_BUILD": builds of HEAD that this
# work tree made with scripts/build.sh and scripts/package-windows.sh (the
# test script's) stand for the first clone, so that only one more is built;
# taken only when the commit is HEAD and the work tree has no change.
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
  "$source/scripts/build.sh" "$source/build" -DZAMKOWNIK_TESTS=OFF
  "$source/scripts/pack-deb.sh" "$source/build" "$source/build/package"
  "$source/scripts/package-windows.sh" "$source/build-windows" -DZAMKOWNIK_TESTS=OFF >/dev/null
  mkdir -p "$results"
  cp "$source/build/app/Zamkownik" "$source/build/cli/zamkownik-cli" "$source/build/package/"*.deb \
     "$source/build-windows/app/Zamkownik.exe" "$source/build-windows/cli/zamkownik-cli.exe" \
     "$source/build-windows/package/"*.zip "$source/build-windows/package/"*.msi "$results/"
}

# Copies what ships from builds already made in this work tree; false if one is missing.
take_builds() {
  local linux=$1 windows=$2 results=$3
  mkdir -p "$results"
  cp "$linux/app/Zamkownik" "$linux/cli/zamkownik-cli" "$windows/app/Zamkownik.exe" \
     "$windows/cli/zamkownik-cli.exe" "$windows/package/"*.zip "$windows/package/"*.msi "$results/" || return 1
  "$root/scripts/pack-deb.sh" "$linux" "$work/first-package" || return 1
  cp "$work/first-package/"*.deb "$results/"
}

started=$SECONDS
read -r first_linux first_windows <<<"${ZAMKOWNIK_FIRST_BUILDS:-}"
if [ -n "${first_windows:-}" ] && [ "$commit" = "$(git -C "$root" rev-parse HEAD)" ] &&
   [ -z "$(git -C "$root" status --porcelain)" ] && take_builds "$first_linux" "$first_windows" "$work/first-results"; then
  echo "Building $commit at a second path, against the builds in $first_linux and $first_windows ..."
else
  rm -rf "$work/first-results"
  echo "Building $commit at two paths (about two builds of each system) ..."
  build_at "$work/first/zamkownik" "$work/first-results"
fi
# The second under another umask, which must not show in what ships.
(umask 077 && build_at "$work/second-clone/a/longer/path/zamkownik" "$work/second-results")

# Unpacks a package into a folder: a .deb's control and files, a zip's files,
# an MSI's tables (its summary among them) and streams.
unpack() {
  mkdir -p "$(dirname "$2")"
  case $1 in
    *.deb) dpkg-deb -R "$1" "$2" ;;
    *.zip) unzip -q "$1" -d "$2" ;;
    *.msi) mkdir -p "$2" && msidump --directory "$2" --tables --streams "$1" >/dev/null ;;
  esac
}

differing=0
for file in "$work/first-results"/*; do
  name=$(basename "$file")
  cmp -s "$file" "$work/second-results/$name" && continue
  differing=$((differing + 1))
  echo "DIFFERS: $name ($(cmp "$file" "$work/second-results/$name" 2>&1 | head -1))"
  case $name in
    *.deb | *.zip | *.msi)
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
