#!/usr/bin/env bash
# The tool in a folder of a FUSE file system (libfuse's passthrough example,
# which mirrors / and has no unnamed files): another run's sweep leaves a
# live run's finished result alone, -n keeps a file made at the target's name
# in the last instant, and standard output appended to the source through
# the folder underneath stops the run at once.
# Usage: fuse_folder_test.sh ZAMKOWNIK_CLI FUSE_PASSTHROUGH PAUSE_BEFORE_RENAMING_LIBRARY
# NO_UNNAMED_FILES_LIBRARY
# Exits with 77 (skipped) where no FUSE file system can be mounted.
set -uo pipefail
cli=$1
passthrough=$2
pause_before_renaming=$3
no_unnamed_files=$4  # in case a newer FUSE has them
work=$(mktemp -d)
mounted=$work/mounted
mkdir "$mounted"
# The mount mirrors the whole machine: it goes first, lazily if it is busy,
# and the removal never crosses into another file system, in case it stays.
cleanup() {
  if mountpoint -q "$mounted"; then
    fusermount3 -u "$mounted" || fusermount3 -uz "$mounted"
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
if ! "$passthrough" "$mounted" 2>"$work/mount-errors"; then
  echo "SKIP: no FUSE file system can be mounted here: $(cat "$work/mount-errors")"
  exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The same folder, seen through the FUSE file system.
through() { echo "$mounted$1"; }
printf 'klucz' >"$work/key"

# Runs the tool with the arguments after the first two, its standard error
# into ERRORS, held by the preload library just before its finished result,
# under a hidden name, takes the target's (a rename, or a link where the file
# system cannot rename without replacing); runs WHILE_HELD (a command) in that
# instant, then lets it go on. How it ended goes into $state: "ended STATUS".
paused_run() {
  local errors=$1 while_held=$2
  shift 2
  (
    ZAMKOWNIK_PAUSE_BEFORE_RENAMING=$work LD_PRELOAD=$pause_before_renaming:$no_unnamed_files \
      "$cli" "$@" >/dev/null 2>"$errors"
    echo "ended $?" >"$work/reached"
  ) &
  read -r state <"$work/reached"
  if [ "$state" = renaming ]; then
    "$while_held"
    echo go >"$work/go"
    read -r state <"$work/reached"
  else
    fail "the run of $* was never held before its result took the name: $state"
  fi
  wait
}

# Two runs into one folder: the first is held just before its finished
# result, under a hidden name, takes the target's name, while the second
# sweeps the folder. The first's result stays and arrives.
folder=$work/two-runs
mkdir "$folder"
head -c 100000 /dev/urandom >"$folder/first"
head -c 100000 /dev/urandom >"$folder/second"
"$cli" encrypt --key-file "$work/key" -o "$work/first.enc" "$folder/first" >/dev/null || exit 1
mkfifo "$work/reached" "$work/go"
second_run() {
  "$cli" encrypt --key-file "$work/key" -o "$(through "$folder/second.enc")" "$(through "$folder/second")" >/dev/null ||
    fail "the second run failed"
}
paused_run "$work/first-errors" second_run \
  encrypt --key-file "$work/key" -o "$(through "$folder/first.enc")" "$(through "$folder/first")"
[ "$state" = "ended 0" ] || fail "the first run $state: $(cat "$work/first-errors")"
cmp -s "$folder/first.enc" "$work/first.enc" || fail "the first run's result is not in place"
[ -f "$folder/second.enc" ] || fail "the second run's result is not in place"
entries=$(cd "$folder" && ls -A | tr '\n' ' ')
[ "$entries" = "first first.enc second second.enc " ] || fail "entries left: $entries"

# Never replacing (-n) on a file system that refuses a rename that replaces
# nothing, as the passthrough example refuses any rename flag: the result is
# linked to the target's name instead, and a file that another program puts
# there in the instant before stays; the file is reported as skipped.
folder=$work/kept
mkdir "$folder"
head -c 100000 /dev/urandom >"$folder/plain"
file_made_meanwhile() { printf 'cudzy plik' >"$folder/plain.enc"; }
paused_run "$work/kept-errors" file_made_meanwhile encrypt -n --key-file "$work/key" "$(through "$folder/plain")"
[ "$state" = "ended 0" ] || fail "the kept target's run $state: $(cat "$work/kept-errors")"
[ "$(cat "$folder/plain.enc")" = "cudzy plik" ] || fail "the file made during the run was replaced"
grep -qF "już istnieje; pominięto (--no-clobber)" "$work/kept-errors" ||
  fail "the kept target's run said: $(cat "$work/kept-errors")"
entries=$(cd "$folder" && ls -A | tr '\n' ' ')
[ "$entries" = "plain plain.enc " ] || fail "entries left beside the kept target: $entries"

# Standard output appended to the source, named through the folder under the
# FUSE file system: another device, so not seen as the same file. The run
# stops once it reads past the source's size at the start, and writes no more.
folder=$work/into-the-source
mkdir "$folder"
head -c 3000000 /dev/urandom >"$folder/plain"
(
  ulimit -f 100000  # blocks of 1024 bytes: the old fault's endless growth ends here
  "$cli" encrypt --key-file "$work/key" -o - "$(through "$folder/plain")" >>"$folder/plain" 2>"$work/grew-errors"
)
status=$?
[ "$status" = 1 ] || fail "appending to the source: exit status $status"
grep -q 'grew while it was read: standard output may be that file' "$work/grew-errors" ||
  fail "appending to the source: $(cat "$work/grew-errors")"
size=$(stat -c %s "$folder/plain")
[ "$size" -lt 9000000 ] || fail "appending to the source: it grew to $size bytes"

[ "$failures" -eq 0 ]
