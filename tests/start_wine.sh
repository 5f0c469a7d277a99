# Sourced by the scripts that run the Windows programs under Wine (bash):
# scripts/test-windows.sh and scripts/screenshot.sh.
# start_wine PREFIX GEOMETRY gives Wine a prefix and home of their own in the
# folder PREFIX, starts an X server of that geometry (start_xvfb: $xvfb,
# DISPLAY) and then one Wine server for the whole run, and makes the prefix
# the same every time. stop_wine ends both; call it from an EXIT trap.
. "$(dirname "${BASH_SOURCE[0]}")/start_xvfb.sh"

start_wine() {
  local prefix=$1 geometry=$2
  # Wine's debugging output off, but for its errors in starting a program
  # (loading it, creating its process, an exception nobody handles): a
  # program Wine could not start says why.
  export WINEPREFIX=$prefix/wine HOME=$prefix/wine-home WINEARCH=win64 WINEDEBUG=-all,err+module,err+process,err+seh
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
  # Wine needs a UTF-8 locale for file names beyond ASCII.
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  mkdir -p "$HOME" "$WINEPREFIX"
  # The display first: a Wine server started without DISPLAY breaks every
  # window opened later.
  start_xvfb "$prefix" "$geometry"
  # One server for the whole run, started afresh and before anything else, so
  # that Wine's helper processes start here and not inside a caller's pipe
  # (ctest's), which they would hold open: every test would then wait for them.
  wineserver -k 2>/dev/null || true
  wineserver -p
  [ -f "$WINEPREFIX/system.reg" ] || wineboot --init
  # Wine draws the caption buttons with Marlett. Debian's Wine does not load
  # the copy in fonts-wine by itself (the buttons then read "0 1 r"), but it
  # takes every font in the prefix's Fonts folder.
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # A crash fails at once instead of waiting on a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # Windows that Wine places, activates and frames itself, with no window manager.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}

stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  kill ${xvfb:-} 2>/dev/null || true
  # Debian's Wine keeps its server's socket in a folder of TMPDIR, named in
  # the prefix, and leaves the folder behind.
  local folder
  folder=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 0
  [[ $folder == wine-* && $folder != */* ]] && rm -rf "${TMPDIR:-/tmp}/$folder"
  return 0
}
