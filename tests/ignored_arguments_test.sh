#!/usr/bin/env bash
# Starts the program with Qt's own options, which Qt would take at their word:
# "-platform nosuch" would stop it at once, "-style nosuch" would be warned
# about. On a virtual X server the window must come up as without them, no
# word be said about them, and the program end with 0 when its window is
# closed as the close box would. Usage: ignored_arguments_test.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-arguments-XXXXXX")
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

. "$here/start_xvfb.sh"
start_xvfb "$scratch" 800x600x24
export HOME=$scratch/home
mkdir "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

title='Szyfrowanie/Deszyfrowanie;  autor: Wertolin'
"$program" -platform nosuch -style nosuch 2>"$scratch/stderr" &
app=$!
/usr/bin/python3 "$here/x11_window.py" wait "$title" "$app" ||
  { echo "FAIL: no window came up"; cat "$scratch/stderr"; exit 1; }
/usr/bin/python3 "$here/x11_window.py" close "$title"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || { echo "FAIL: the program ended with $status"; cat "$scratch/stderr"; exit 1; }
if grep -q nosuch "$scratch/stderr"; then
  echo "FAIL: the options were read:"; cat "$scratch/stderr"; exit 1
fi
echo "the window came up on X, no option was read, and the program ended with 0 when closed"
