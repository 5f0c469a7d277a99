#!/usr/bin/env bash
# Runs killed mid-way under Wine: the tool and the window, encrypting and
# decrypting, each ended by kill -9 of its Wine process and by taskkill /F,
# RUNS times each. Every run must leave the old target or the complete new
# one, and no other entry: the temporary file goes with the process. The
# tool reads its source from a pipe that stays open until it is killed, so
# that every kill comes mid-run; the window, which reads no pipe, reads the
# held source that scripts/test-windows.sh mounts (ZAMKOWNIK_HELD_MOUNT, see
# held_files.cpp), which holds every run mid-way until it is killed. Without
# it, the window gets a source large enough for a kill to come mid-run on all
# but a very fast machine, and the script says how many did.
# Usage: killed_runs_test.sh cli|window ZAMKOWNIK_CLI_EXE ZAMKOWNIK_EXE START_WINDOW_RUN_EXE [RUNS]
# (the program whose runs are killed; the tool also makes the results)
set -uo pipefail
program=$1
cli=$2
window=$3
starter=$4
runs=${5:-10}
work=$(mktemp -d)
# The programs under names of their own, so that taskkill /IM and the search
# for the window's process find these and nothing else.
tag=$$
cli_copy=$work/bin/zk-cli-$tag.exe
window_copy=$work/bin/zk-window-$tag.exe
cleanup() {
  wine taskkill /F /IM "zk-cli-$tag.exe" >/dev/null 2>&1
  wine taskkill /F /IM "zk-window-$tag.exe" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin" "$work/data"
cp "$cli" "$cli_copy"
cp "$window" "$window_copy"
cd "$work/data" || exit 1
failures=0
killed_mid_run=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits for a condition (a command) for at most 60 s, the machine being loaded.
wait_for() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}
has_temporary() { ls -A | grep -q '^\.zamkownik-'; }
# Under load, Wine's taskkill may not yet list a process that has just
# started; it is asked again until the process is gone.
taskkill_once() {  # program (cli|window)
  ! pgrep -f "zk-$1-$tag.exe" >/dev/null || wine taskkill /F /IM "zk-$1-$tag.exe" >"$work/taskkill.out" 2>&1
}
no_temporary() { ! has_temporary; }
# Dead: gone, or a zombie. The window's process is not this script's child,
# and its zombie lasts until init reaps it, a second or more on some machines.
dead() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# The sources and the complete results, made by runs that are not killed.
head -c $((256 << 20)) /dev/urandom >plain.bin
printf 'k' >../key
wine "$cli_copy" encrypt --quiet --key-file ../key -o ../plain.bin.enc plain.bin || { echo "cannot encrypt"; exit 1; }
cp ../plain.bin.enc secret.enc
cp plain.bin ../secret.dec
windows_folder=$(winepath -w "$work/data")
# The window's sources: links to the held file where there is one.
window_plain=plain.bin window_secret=secret.enc
if [ -n "${ZAMKOWNIK_HELD_MOUNT:-}" ]; then
  ln -s "$ZAMKOWNIK_HELD_MOUNT/held.bin" held.bin
  ln -s "$ZAMKOWNIK_HELD_MOUNT/held.bin" held.enc
  window_plain=held.bin window_secret=held.enc
fi
sources=$(ls -A)

# One run, started with the given program and ended with the given kill.
# The run's source is plain.bin when encrypting, secret.enc when decrypting
# (for the window, the held ones where there are).
killed_run() {  # program (cli|window), command (encrypt|decrypt), kill (kill9|taskkill)
  local program=$1 command=$2 how=$3 source target pid=
  if [ "$command" = encrypt ]; then source=plain.bin; else source=secret.enc; fi
  if [ "$program" = window ]; then
    if [ "$command" = encrypt ]; then source=$window_plain; else source=$window_secret; fi
  fi
  if [ "$command" = encrypt ]; then target=$source.enc; else target=${source%.enc}.dec; fi
  rm -f plain.bin.enc secret.dec held.bin.enc held.dec
  printf 'stary wynik' >"$target"
  if [ "$program" = cli ]; then
    rm -f feed && mkfifo feed
    wine "$cli_copy" "$command" --quiet --key-file ../key -o "$target" - <feed >/dev/null 2>&1 &
    pid=$!
    exec 7>feed
    head -c $((1 << 20)) "$source" >&7
  else
    ZAMKOWNIK_PRESET_KEY=k wine "$starter" "$window_copy" "$windows_folder\\$source" "$command" || { fail "window not started"; return; }
    wait_for pgrep -f "zk-window-$tag.exe" >/dev/null || { fail "no window process"; return; }
    pid=$(pgrep -f "zk-window-$tag.exe" | head -n 1)
  fi
  local label="$program $command $how"
  wait_for has_temporary || fail "$label: the run never got under way"
  if [ "$how" = kill9 ]; then
    kill -9 "$pid"
  elif ! wait_for taskkill_once "$program"; then
    # Never a hang: the run still ends, and the failure says what taskkill said.
    fail "$label: taskkill failed: $(cat "$work/taskkill.out")"
    kill -9 "$pid"
  fi
  if [ "$program" = cli ]; then
    wait "$pid" 2>/dev/null
    exec 7>&-
    rm -f feed
  else
    wait_for dead "$pid" || fail "$label: the window outlived its killing"
  fi
  # Wine's server closes the dead process's handles a moment after it ends.
  wait_for no_temporary || fail "$label: a temporary file is left: $(ls -A | tr '\n' ' ')"
  local entries expected
  entries=$(ls -A | sort | tr '\n' ' ')
  expected=$(printf '%s\n' $sources "$target" | sort | tr '\n' ' ')
  [ "$entries" = "$expected" ] || fail "$label: entries $entries, not $expected"
  if cmp -s "$target" <(printf 'stary wynik'); then
    killed_mid_run=$((killed_mid_run + 1))
  elif ! cmp -s "$target" "../$target"; then
    fail "$label: the target is neither the old one nor the complete new one ($(stat -c %s "$target") bytes)"
  fi
}

for command in encrypt decrypt; do
  for how in kill9 taskkill; do
    for _ in $(seq "$runs"); do
      killed_run "$program" "$command" "$how"
    done
  done
done
echo "$killed_mid_run of $((4 * runs)) runs were killed before they ended"
[ "$failures" -eq 0 ] && echo "all $((4 * runs)) killed runs left the old target or the complete new one, and nothing else"
[ "$failures" -eq 0 ]
