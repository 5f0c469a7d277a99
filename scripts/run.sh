#!/usr/bin/env bash
# Builds the program and starts its window, saying what it does at each stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== Installing the Debian packages the build needs (scripts/install-deps.sh)"
"$root/scripts/install-deps.sh"
echo "== Building into $root/build"
"$root/scripts/build.sh" "$root/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Zamkownik needs a graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set); without one, use $root/build/cli/zamkownik-cli --help" >&2
  exit 1
fi
echo "== Starting $root/build/app/Zamkownik"
exec "$root/build/app/Zamkownik"
