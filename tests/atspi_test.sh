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
# openbox was once seen to end at once on a loaded machine, for no reason it said:
# it has three tries, and its log is shown should all fail.
for try in 1 2 3; do
  XDG_CACHE_HOME=$own XDG_CONFIG_HOME=$own XDG_DATA_HOME=$own openbox --sm-disable >>"$own/openbox.log" 2>&1 &
  manager=$!
  until wmctrl -m >/dev/null 2>&1 || ! kill -0 "$manager" 2>/dev/null; do
    sleep 0.1
  done
  wmctrl -m >/dev/null 2>&1 && break
done
wmctrl -m >/dev/null 2>&1 || { echo "FAIL: openbox did not start" >&2; cat "$own/openbox.log" >&2; exit 1; }
mkdir "$own/home"
# The accessibility bus's launcher is started on the private session bus;
# the bus and its registry come up when the first client asks for them.
dbus-run-session -- sh -c '/usr/libexec/at-spi-bus-launcher --launch-immediately & launcher=$!
  /usr/bin/python3 "$1" "$2" "$3" "$4"; status=$?; kill $launcher 2>/dev/null; exit $status' \
  sh "$here/atspi_test.py" "$1" "$own/table.json" "$own/home"
