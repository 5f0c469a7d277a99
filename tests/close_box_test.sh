#!/bin/sh
# Runs the window tests that need a real window manager: openbox manages the
# test's X display (xvfb-run gives it). The close request's test sends the
# request with wmctrl -c, as a click on the close box does; the dialogs' test
# reads what openbox lets the user do with them.
# Usage: close_box_test.sh WINDOW_TESTS
set -eu
# openbox keeps its log and settings in a folder of this run, not the user's.
own=$(mktemp -d)
XDG_CACHE_HOME=$own XDG_CONFIG_HOME=$own XDG_DATA_HOME=$own openbox --sm-disable >/dev/null 2>&1 &
manager=$!
trap 'kill $manager 2>/dev/null || true; rm -rf "$own"' EXIT
# Until openbox manages the display, wmctrl finds no window manager.
tries=0
until wmctrl -m >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ]; then
    echo "openbox did not start" >&2
    exit 1
  fi
  sleep 0.1
done
ZAMKOWNIK_TEST_CLOSE_WITH_WMCTRL=1 QT_QPA_PLATFORM=xcb "$1" closeRequestFromTheWindowSystemCancelsTheRunAndCloses \
  dialogsOfferNoMaximising
