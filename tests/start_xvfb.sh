# Sourced by the scripts that need an X server of their own (bash).
# start_xvfb FOLDER GEOMETRY starts Xvfb on a free display number, keeps its
# process id in $xvfb and exports DISPLAY once the server accepts clients.
# It waits for as long as the server lives: on a loaded machine a server may
# take many seconds to come up, and one that exits has failed.
start_xvfb() {
  local file=$1/xvfb-display
  rm -f "$file"
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  xvfb=$!
  while [ ! -s "$file" ]; do
    kill -0 "$xvfb" 2>/dev/null || { echo "FAIL: Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  export DISPLAY=":$(cat "$file")"
}
