#!/bin/sh
# Runs atspi_test.py on a virtual display managed by openbox, which gives the
# window the keyboard's focus, with a session bus and an accessibility bus of
# the test's own: nothing of the user's desktop is asked or told.
# Usage: atspi_test.sh ZAMKOWNIK SCREEN_READER_CASES_JSON
set -eu
here=$(cd "$(dirname "$0")" && pwd)
own=$(mktemp -d)
trap 'kill ${manager:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$own"' EXIT
"$2" >"$own/table.json"
. "$here/start_xvfb.sh"
start_xvfb "$own" 1280x1024x24
XDG_CACHE_HOME=$own XDG_CONFIG_HOME=$own XDG_DATA_HOME=$own openbox --sm-disable >/dev/null 2>&1 &
manager=$!
until wmctrl -m >/dev/null 2>&1; do
  kill -0 "$manager" 2>/dev/null || { echo "FAIL: openbox did not start" >&2; exit 1; }
  sleep 0.1
done
mkdir "$own/home"
# The accessibility bus's launcher is started on the private session bus;
# the bus and its registry come up when the first client asks for them.
dbus-run-session -- sh -c '/usr/libexec/at-spi-bus-launcher --launch-immediately & launcher=$!
  /usr/bin/python3 "$1" "$2" "$3" "$4"; status=$?; kill $launcher 2>/dev/null; exit $status' \
  sh "$here/atspi_test.py" "$1" "$own/table.json" "$own/home"
