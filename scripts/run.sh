#!/usr/bin/env bash
# Builds the program and starts its window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Zamkownik needs a graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set); without one, use $root/build/cli/zamkownik-cli --help" >&2
  exit 1
fi
exec "$root/build/app/Zamkownik"
