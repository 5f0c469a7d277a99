#!/usr/bin/env bash
# Builds the programs (no tests, no benchmarks) and starts the window, saying
# what it does at each stage. Without a display it builds only the
# command-line tool and says how to use it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
display=true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=false
  echo "Zamkownik's window needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is set:" \
       "building the command-line tool only." >&2
fi
echo "== Installing the Debian packages the build needs (scripts/install-deps.sh)"
"$root/scripts/install-deps.sh"
echo "== Building the programs into $root/build"
if ! $display; then
  ZAMKOWNIK_TARGETS=zamkownik-cli "$root/scripts/build.sh" "$root/build"
  echo "Without a display, use $root/build/cli/zamkownik-cli --help" >&2
  exit 1
fi
ZAMKOWNIK_TARGETS="Zamkownik zamkownik-cli" "$root/scripts/build.sh" "$root/build"
echo "== Starting $root/build/app/Zamkownik"
exec "$root/build/app/Zamkownik"
