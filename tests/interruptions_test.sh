#!/usr/bin/env bash
# The command-line tool under failing system calls and signals: whatever
# happens, the folder holds the source, the key and either the old target or
# the complete new one, and nothing else; a failure says one of the routines'
# messages. Usage: interruptions_test.sh ZAMKOWNIK_CLI NO_UNNAMED_FILES_LIBRARY
# SIGNAL_AFTER_NAMING_LIBRARY
set -uo pipefail
cli=$1
no_unnamed_files=$2
signal_after_naming=$3
work=$(mktemp -d)
# Only this shell removes the folder: a signal that reaches a child of it
# between its fork and its exec would run the trap there too, in the middle
# of the test.
trap '[ "$BASHPID" = "$$" ] && rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every random choice (the source's bytes, where an injected failure strikes,
# when a signal comes) is drawn from one seed, printed here and on failure:
# ZAMKOWNIK_SEED=N repeats a run's choices. The tool's own timing still varies.
seed=${ZAMKOWNIK_SEED:-$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')}
echo "random choices from ZAMKOWNIK_SEED=$seed"
RANDOM=$seed

# A source, its key, and the results a clean run gives in both directions.
python3 -c 'import random, sys; random.seed(int(sys.argv[1])); sys.stdout.buffer.write(random.randbytes(3000000))' \
  "$seed" >"$work/plain"
printf 'klucz' >"$work/key"
"$cli" encrypt --key-file "$work/key" -o "$work/plain.enc" "$work/plain" >/dev/null || exit 1
# The routines' failures, after the file they concern, and the report that could
# not be written after the work was done.
messages='^zamkownik-cli: ([^:]+: )?(Cannot open file ".*"\. .+|Cannot create file ".*"\. .+|Stream read error(: .+)?|Stream write error(: .+)?|Out of memory|Nie można zapisać raportu na standardowe wyjście: .+)$'

# Sets up folder $1 for command $2: the source, the key, an old target.
prepare() {
  rm -rf "$1" && mkdir "$1"
  if [ "$2" = encrypt ]; then cp "$work/plain" "$1/source"; else cp "$work/plain.enc" "$1/source"; fi
  cp "$work/key" "$1/key"
  printf 'poprzedni wynik' >"$1/target"
}

expected_for() { if [ "$1" = encrypt ]; then echo "$work/plain.enc"; else echo "$work/plain"; fi; }

# Checks folder $1 after command $2 ended with status $3 and stderr $4.
check() {
  local folder=$1 command=$2 status=$3 errors=$4 expected
  expected=$(expected_for "$command")
  local entries
  entries=$(cd "$folder" && ls -A | tr '\n' ' ')
  [ "$entries" = "key source target " ] || fail "$5: entries left: $entries"
  if [ "$command" = encrypt ]; then cmp -s "$folder/source" "$work/plain" || fail "$5: source changed"; fi
  if [ -f "$folder/target" ] && ! cmp -s "$folder/target" "$expected"; then
    [ "$(cat "$folder/target")" = 'poprzedni wynik' ] || fail "$5: target neither old nor complete"
    [ "$status" -ne 0 ] || fail "$5: success with the old target"
  fi
  case $status in
    0) cmp -s "$folder/target" "$expected" || fail "$5: success without the new target" ;;
    # With write() failing at random, the message itself may be lost.
    1) [[ $(tail -n 1 <<<"$errors") =~ $messages ]] || [[ -z $errors && $5 == posix/io/rw/write* ]] ||
         fail "$5: unexpected message: $errors" ;;
    # The target written, its report not: a failed write, or one that said the reader had gone.
    3 | 141)
      cmp -s "$folder/target" "$expected" || fail "$5: status $status without the new target"
      [[ $status == 141 || $(tail -n 1 <<<"$errors") =~ $messages ]] || [[ -z $errors && $5 == posix/io/rw/write* ]] ||
        fail "$5: unexpected message: $errors" ;;
    *) fail "$5: exit status $status: $errors" ;;
  esac
}

# Each system call failing now and then, in both directions; libfiu draws
# its failures from FIU_PRNG_SEED. No remote control (-f ""): libfiu would
# make its pipes in /tmp and remove them by the very calls that fail here.
if command -v fiu-run >/dev/null; then
  for point in posix/io/rw/read posix/io/rw/read/reduce posix/io/rw/write posix/io/rw/write/reduce \
               posix/io/sync/fsync posix/io/oc/open posix/io/oc/close posix/io/dir/rename posix/io/dir/unlink; do
    for command in encrypt decrypt; do
      for run in 1 2 3 4 5; do
        folder=$work/fiu
        prepare "$folder" "$command"
        fiu_seed=$RANDOM
        errors=$(FIU_PRNG_SEED=$fiu_seed fiu-run -x -f "" -c "enable_random name=$point,probability=0.2" \
          "$cli" "$command" --key-file "$folder/key" -o "$folder/target" "$folder/source" 2>&1 >/dev/null)
        check "$folder" "$command" $? "$errors" "$point, $command, run $run (FIU_PRNG_SEED=$fiu_seed)"
      done
    done
  done
else
  echo "SKIP: fiu-run (Debian's fiu-utils) is not installed; no injected failures"
fi

# A file-size limit fails the write with the usual message, and leaves the old
# target and nothing else, with unnamed temporary files and without.
for preload in "" "$no_unnamed_files"; do
  for command in encrypt decrypt; do
    folder=$work/limited
    prepare "$folder" "$command"
    errors=$( (ulimit -f 64 && LD_PRELOAD=$preload exec "$cli" "$command" --key-file "$folder/key" \
      -o "$folder/target" "$folder/source") 2>&1 >/dev/null)
    status=$?
    [[ $errors == *": Stream write error: File too large ("*")" ]] ||
      fail "file-size limit${preload:+ without unnamed files}, $command: message: $errors"
    check "$folder" "$command" "$status" "$errors" "file-size limit${preload:+ without unnamed files}, $command"
  done
done

# A fault signal (sent by kill, or the program's own) that reaches the very
# thread giving the result a hidden name, in that instant: the hidden file
# made where the folder has no unnamed files, and the hidden link made before
# the result is renamed over the target. The run ends by that signal, with
# the old target or the complete new one and nothing else, and never hangs
# (a stuck run is ended after a minute, and fails).
for window in "without unnamed files:$no_unnamed_files" "replacing a target:"; do
  for signal in ABRT SEGV BUS TRAP FPE ILL SYS; do
    label="SIG$signal while naming the result, ${window%%:*}"
    folder=$work/faulted
    prepare "$folder" encrypt
    { ZAMKOWNIK_SIGNAL_AFTER_NAMING=$(kill -l "$signal") LD_PRELOAD="${window#*:} $signal_after_naming" \
        timeout -s KILL 60 "$cli" encrypt --key-file "$folder/key" -o "$folder/target" "$folder/source" \
        >/dev/null 2>"$work/errors"; } 2>/dev/null  # without the shell's word on how it ended
    status=$?
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$label: exit status $status: $(cat "$work/errors")"
    entries=$(cd "$folder" && ls -A | tr '\n' ' ')
    [ "$entries" = "key source target " ] || fail "$label: entries left: $entries"
    cmp -s "$folder/target" "$work/plain.enc" || [ "$(cat "$folder/target")" = 'poprzedni wynik' ] ||
      fail "$label: target neither old nor complete"
  done
done

# Signals at any moment of a run, with unnamed temporary files and without.
# Background jobs of a script start with SIGINT and SIGQUIT ignored: env gives
# the tool every signal's default back. The delays are random; the seed
# repeats them. A delay may end before the tool has started or after it has
# finished, whatever a timed run took: how long a run lasts changes with the
# machine's load. So each signal also meets runs held in their middle.
duration() {  # of one clean run, in milliseconds
  local start end
  start=$(date +%s%N)
  "$cli" encrypt --key-file "$work/key" -o "$work/timed.enc" "$work/plain" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000 + 1))
}
span=$(duration)

# Runs command $2 with preload $1 on a pipe that is fed the first million
# bytes of its source and never ends. Once the tool has read all but what the
# pipe holds, it is past its start and cannot finish: signal $3 must end it,
# leaving the old target and nothing else.
held_run() {
  local preload=$1 command=$2 signal=$3 label="$4, held in its middle" folder=$work/held fed writer pid ended
  prepare "$folder" "$command"
  if [ "$command" = encrypt ]; then fed=$work/plain; else fed=$work/plain.enc; fi
  rm "$folder/source" && mkfifo "$folder/source"
  exec 3<>"$folder/source"  # read-write: opens at once, and keeps the pipe from ending
  head -c 1000000 "$fed" >&3 &
  writer=$!
  env --default-signal LD_PRELOAD=$preload "$cli" "$command" --key-file "$folder/key" -o "$folder/target" \
    "$folder/source" >/dev/null 2>"$work/errors" &
  pid=$!
  wait -n -p ended "$writer" "$pid"
  if [ "$ended" = "$writer" ]; then
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$label: exit status $status: $(cat "$work/errors")"
  else
    fail "$label: ended before the signal: $(cat "$work/errors")"
    kill "$writer"
    wait "$writer"
  fi
  exec 3>&-
  entries=$(cd "$folder" && ls -A | tr '\n' ' ')
  [ "$entries" = "key source target " ] || fail "$label: entries left: $entries"
  [ "$(cat "$folder/target")" = 'poprzedni wynik' ] || fail "$label: target changed"
}

for preload in "" "$no_unnamed_files"; do
  signals="KILL INT TERM HUP QUIT USR1 ALRM"
  [ -n "$preload" ] && signals="INT TERM HUP QUIT USR1 ALRM"  # a named file cannot outlive kill -9 unseen
  for signal in $signals; do
    for command in encrypt decrypt; do
      held_run "$preload" "$command" "$signal" "SIG$signal${preload:+ without unnamed files}, $command"
      for run in 1 2 3 4 5 6; do
        label="SIG$signal${preload:+ without unnamed files}, $command, run $run"
        folder=$work/killed
        prepare "$folder" "$command"
        env --default-signal LD_PRELOAD=$preload "$cli" "$command" --key-file "$folder/key" -o "$folder/target" \
          "$folder/source" >/dev/null 2>"$work/errors" &
        pid=$!
        # The delay counts from the tool's start, so that the signal meets the
        # tool, not the shell or env before it.
        until [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$(basename "$cli")" ] || ! kill -0 "$pid" 2>/dev/null; do
          sleep 0.001
        done
        sleep "$(printf '0.%03d' $((RANDOM % span % 1000)))"
        kill -s "$signal" "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        if [ "$status" -gt 128 ]; then
          [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "$label: ended by signal $((status - 128))"
          entries=$(cd "$folder" && ls -A | tr '\n' ' ')
          # kill -9 in the instant between giving the complete result its
          # hidden name and renaming it over the target leaves that file,
          # whole: the one leftover the program cannot prevent.
          if [ "$signal" = KILL ] && [[ $entries =~ ^(\.zamkownik-[A-Za-z0-9]{6})\ key\ source\ target\ $ ]] &&
             cmp -s "$folder/${BASH_REMATCH[1]}" "$(expected_for "$command")"; then
            echo "$label: left the complete result under its hidden name, as kill -9 can in that instant"
          else
            [ "$entries" = "key source target " ] || fail "$label: entries left: $entries"
          fi
          cmp -s "$folder/target" "$(expected_for "$command")" || [ "$(cat "$folder/target")" = 'poprzedni wynik' ] ||
            fail "$label: target neither old nor complete"
        else  # done before the signal came
          check "$folder" "$command" "$status" "$(cat "$work/errors")" "$label"
        fi
      done
    done
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed; the same random choices: ZAMKOWNIK_SEED=$seed"
  exit 1
fi
