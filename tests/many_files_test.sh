#!/usr/bin/env bash
# The tool over many files and folders, one table of cases for Linux and for
# Windows under Wine: each row sets up a folder, runs the tool there, and
# checks its exit status, its standard error and what is on disk afterwards.
# A row that needs what one system or the machine cannot give is skipped,
# and says why.
# Usage: many_files_test.sh ZAMKOWNIK_CLI            (Linux)
#        many_files_test.sh --wine ZAMKOWNIK_CLI_EXE (Windows, under Wine)
# Paths given to the tool are relative, since Wine misreads Unix paths in
# arguments. ZAMKOWNIK_ROWS, when set, runs only the rows whose name holds
# it.
set -uo pipefail
wine=
if [ "$1" = --wine ]; then
  wine=wine
  shift
fi
cli=$(realpath "$1")
work=$(mktemp -d)
small_disk=
cleanup() {
  chmod -R u+rwx "$work" 2>/dev/null
  [ "$small_disk" = "$work/small" ] && umount "$small_disk" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
system=linux
[ -n "$wine" ] && system=windows

# A small disk of this test's own where root may mount one; else, under
# Wine, the one the test script mounted (which other tests share).
if [ "$(id -u)" = 0 ] && mkdir "$work/small" && mount -t tmpfs -o size=64k tmpfs "$work/small" 2>/dev/null; then
  small_disk=$work/small
elif [ -n "$wine" ] && [ -n "${ZAMKOWNIK_SMALL_DISK:-}" ]; then
  small_disk=$(winepath -u "$ZAMKOWNIK_SMALL_DISK")
fi

# What is on disk in the current folder but the key, one entry a line:
# "name=content" for a file ("name=(N bytes)" past 64 bytes), "name/" for a folder, "name->target" for a
# link, "name|" for a FIFO.
listing() {
  find . -mindepth 1 -not -name key -printf '%P\n' | LC_ALL=C sort | while IFS= read -r entry; do
    if [ -L "$entry" ]; then echo "$entry->$(readlink "$entry")"
    elif [ -d "$entry" ]; then echo "$entry/"
    elif [ -p "$entry" ]; then echo "$entry|"
    elif [ "$(stat -c %s "$entry")" -gt 64 ]; then echo "$entry=($(stat -c %s "$entry") bytes)"
    else echo "$entry=$(cat "$entry")"; fi
  done
}

# The tool's standard error as Linux writes it: LF line ends, "/" between
# the names a walk joins, the row's folder as "@".
normalised() {
  local here=$PWD
  [ -n "$wine" ] && here=$(winepath -w "$PWD")
  tr -d '\r' <"$1" | HERE=$here awk '{ while ((i = index($0, ENVIRON["HERE"])) > 0)
      $0 = substr($0, 1, i - 1) "@" substr($0, i + length(ENVIRON["HERE"])); print }' | tr '\\' '/'
}

# Why this row cannot run here, if it cannot; nothing when it can.
# Needs: windows, small-disk, fifo, links, unreadable, unreadable-file.
cannot_run() {
  local need
  for need in ${1//,/ }; do
    case $need in
      windows) [ "$system" = windows ] || echo "Linux names that differ in case are two files" ;;
      small-disk) [ -n "$small_disk" ] || echo "no small disk: mounting a tmpfs needs root" ;;
      fifo) [ "$system" = linux ] ||
          echo "a FIFO is a Unix file: Wine lists it as a regular file and cannot open it (Invalid name)" ;;
      unreadable-file) [ "$system" = linux ] || [ "$(id -u)" != 0 ] ||
          echo "Wine's server opens the files, and it runs as root here, with the right to read every file" ;;
      links) [ "$system" = linux ] ||
          echo "Wine shows a Unix symbolic link as the file it leads to, never as a reparse point" ;;
    esac
  done
}

# Writes $2 into the FIFO $1 once a reader opens it, in the background; gives
# up after a minute, and holds none of the test's output meanwhile.
feed() {
  timeout 60 sh -c 'printf %s "$2" >"$1"' sh "$1" "$2" </dev/null >/dev/null 2>&1 &
}

# What starts the tool on the current system. Without the root's right to
# read and search every file, where the row needs unreadable files: the
# owner's bits then decide, as for any user.
launcher() {
  if [[ $1 == *unreadable* ]] && [ "$(id -u)" = 0 ]; then
    echo setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search
  fi
  echo $wine "$cli"
}

# Waits until the tool, process $1, reads the FIFO $2 and waits in poll()
# for more: it has read what was written there, and its result is under way.
wait_in_fifo() {
  until find "/proc/$1/fd" -lname "*/$2" 2>/dev/null | grep -q . && read -r call _ <"/proc/$1/syscall" &&
    [ "$call" = 7 ]; do
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.01
  done
}

# Waits until the tool, process $1, has written its first result ($2) and is
# blocked writing its report into the full FIFO "out" (its standard output,
# by whatever descriptor): it is between two files.
wait_between_files() {
  until [ -e "$2" ] && read -r call fd _ <"/proc/$1/syscall" && [ "$call" = 1 ] &&
    [[ $(readlink "/proc/$1/fd/$((fd))") == */out ]]; do
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.01
  done
}

# row NAME NEEDS SETUP ARGS STATUS STDERR DISK [DURING]
# SETUP: shell commands that make the folder's files (the key is "k" in key).
# ARGS: the tool's arguments, as shell words, "--key-file key" before them.
# STDERR: the lines expected, a glob pattern (* for what the system words).
# DISK: the listing expected afterwards (see listing).
# DURING: for a row whose run a signal ends: shell commands run while the
# tool runs in the background as $pid, its output into the FIFO "out".
row() {
  local name=$1 needs=$2 setup=$3 args=$4 status=$5 stderr=$6 disk=$7 during=${8:-}
  [[ $name == *"${ZAMKOWNIK_ROWS:-}"* ]] || return
  local why
  why=$(cannot_run "$needs")
  if [ -n "$why" ]; then
    echo "SKIP: $name: $why"
    return
  fi
  local folder=$work/row
  [[ $needs == *small-disk* ]] && folder=$small_disk/row
  chmod -R u+rwx "$folder" 2>/dev/null
  rm -rf "$folder" && mkdir "$folder" && cd "$folder" || exit 1
  printf k >key
  eval "$setup"
  local arguments tool
  eval "arguments=($args)"
  read -ra tool <<<"$(launcher "$needs" | tr '\n' ' ')"
  local actual
  if [ -z "$during" ]; then
    "${tool[@]}" --key-file key "${arguments[@]}" >/dev/null 2>"$work/err"
    actual=$?
  else
    # A job of its own, so that SIGINT reaches the tool as from a terminal:
    # a script's background jobs ignore it.
    mkfifo out
    exec 8<>out
    set -m
    "${tool[@]}" --key-file key "${arguments[@]}" >out 2>"$work/err" &
    local pid=$!
    set +m
    eval "$during"
    wait "$pid"
    actual=$?
    exec 8>&-
    rm out
  fi
  chmod -R u+rwx . 2>/dev/null
  local errors listed
  errors=$(normalised "$work/err")
  listed=$(listing)
  local ok=1
  if [ -n "$during" ] && [ -n "$wine" ]; then
    echo "note: $name: status not checked: Wine ends a run on Ctrl-C with $actual, not Windows' STATUS_CONTROL_C_EXIT"
  elif [ "$actual" != "$status" ]; then
    echo "FAIL: $name: exit status $actual, expected $status"
    ok=0
  fi
  # shellcheck disable=SC2053  # the expected text is a pattern
  [[ $errors == $stderr ]] || { printf 'FAIL: %s: standard error\n  expected: %s\n  actual:   %s\n' "$name" "$stderr" "$errors"; ok=0; }
  [ "$listed" = "$disk" ] || { printf 'FAIL: %s: on disk\n  expected: %s\n  actual:   %s\n' "$name" "$disk" "$listed"; ok=0; }
  [ "$ok" = 1 ] && echo "ok: $name" || failures=$((failures + 1))
  cd "$work" || exit 1
}

# Encrypted with the key k: a -> Cg==, b -> CQ==, c -> CA==, P -> Ow==.
E='zamkownik-cli: '

row "a result that would replace another source is refused before anything is written" "" \
  'printf a >a; printf P >a.enc' 'encrypt a a.enc' 1 \
  "${E}a: wynik \"a.enc\" zastąpiłby plik \"a.enc\" z tego samego polecenia; nic nie zapisano
${E}zrobione: 1, pominięte: 0, nieudane: 1
${E}a: nieudany" \
  'a=a
a.enc=P
a.enc.enc=Ow=='

row "two sources with one result are both refused" "" \
  'printf a >notes.txt; printf b >notes.doc' 'decrypt notes.txt notes.doc' 1 \
  "${E}notes.txt: wynik \"notes.dec\" byłby też wynikiem pliku \"notes.doc\"; nic nie zapisano
${E}notes.doc: wynik \"notes.dec\" byłby też wynikiem pliku \"notes.txt\"; nic nie zapisano
${E}zrobione: 0, pominięte: 0, nieudane: 2
${E}notes.txt: nieudany
${E}notes.doc: nieudany" \
  'notes.doc=b
notes.txt=a'

row "a folder without -r is refused, the other files go on" "" \
  'printf a >a; mkdir d; printf b >d/b' 'encrypt d a' 1 \
  "${E}d: to folder, a nie plik; użyj --recursive
${E}zrobione: 1, pominięte: 0, nieudane: 1
${E}d: nieudany" \
  'a=a
a.enc=Cg==
d/
d/b=b'

row "a file named twice is done once" "" \
  'printf a >a' 'encrypt a ./a a' 0 \
  "${E}./a: ten sam plik co \"a\"; przetworzony raz
${E}a: ten sam plik co \"a\"; przetworzony raz" \
  'a=a
a.enc=Cg=='

row "a hard link to a file named is done once" "" \
  'printf a >a; ln a b' 'encrypt a b' 0 \
  "${E}b: ten sam plik co \"a\"; przetworzony raz" \
  'a=a
a.enc=Cg==
b=a'

# A leftover of a run that died (.zamkownik-…) is no source.
row "-r walks in sorted order, leaves .enc files and leftovers alone" "" \
  'mkdir -p d/b d/a; printf a >d/b/x; printf b >d/a/y; printf c >d/z.ENC; printf a >d/.zamkownik-abc123' \
  'encrypt -r d' 0 \
  "${E}zrobione: 2, pominięte: 0, nieudane: 0" \
  'd/
d/.zamkownik-abc123=a
d/a/
d/a/y=b
d/a/y.enc=CQ==
d/b/
d/b/x=a
d/b/x.enc=Cg==
d/z.ENC=c'

row "-r leaves links and a link loop alone, and says so" "links" \
  'mkdir -p d/a d/b; printf a >d/b/x; ln -s ../b/x d/a/link; ln -s pętla d/pętla' \
  'encrypt -r d' 1 \
  "${E}d/a/link: dowiązanie; pominięto (dowiązań program nie śledzi)
${E}d/pętla: dowiązanie; pominięto (dowiązań program nie śledzi)
${E}zrobione: 1, pominięte: 2, nieudane: 0" \
  'd/
d/a/
d/a/link->../b/x
d/b/
d/b/x=a
d/b/x.enc=Cg==
d/pętla->pętla'

row "decrypt -r takes only .enc files" "" \
  'mkdir d; printf Cg== >d/x.enc; printf b >d/y' 'decrypt -r d' 0 \
  "" \
  'd/
d/x.dec=a
d/x.enc=Cg==
d/y=b'

row "-r skips a FIFO inside the walk, and reads one named" "fifo" \
  'mkdir d; mkfifo d/potok; printf a >d/a; mkfifo potok; feed potok b' 'encrypt -r d potok' 1 \
  "${E}d/potok: to nie zwykły plik (potok, gniazdo albo urządzenie); pominięto
${E}zrobione: 2, pominięte: 1, nieudane: 0" \
  'd/
d/a=a
d/a.enc=Cg==
d/potok|
potok|
potok.enc=CQ=='

row "-r reports an unreadable folder, and goes on" "unreadable" \
  'mkdir -p d/zamknięty; printf a >d/a; printf c >d/zamknięty/c; chmod 000 d/zamknięty' \
  'encrypt -r d' 1 \
  "${E}d/zamknięty: Cannot open file \"@/d/zamknięty\". *
${E}zrobione: 1, pominięte: 0, nieudane: 1
${E}d/zamknięty: nieudany" \
  'd/
d/a=a
d/a.enc=Cg==
d/zamknięty/
d/zamknięty/c=c'

row "-r reports an unreadable file, and goes on" "unreadable,unreadable-file" \
  'mkdir d; printf a >d/a; printf b >d/b; chmod 000 d/b' \
  'encrypt -r d' 1 \
  "${E}d/b: Cannot open file \"@/d/b\". *
${E}zrobione: 1, pominięte: 0, nieudane: 1
${E}d/b: nieudany" \
  'd/
d/a=a
d/a.enc=Cg==
d/b=b'

row "-n leaves an existing result alone and skips its source" "" \
  'printf a >a; printf b >b; printf P >a.enc' 'encrypt -n a b' 0 \
  "${E}a: wynik \"a.enc\" już istnieje; pominięto (--no-clobber)
${E}zrobione: 1, pominięte: 1, nieudane: 0" \
  'a=a
a.enc=P
b=b
b.enc=CQ=='

row "a full disk stops the run: the result under way as it was, the rest not started" "small-disk" \
  'printf a >a; head -c 40000 /dev/zero | tr "\\0" x >b; printf c >c; printf P >b.enc' 'encrypt a b c' 1 \
  "${E}b: Stream write error: * (writing *)
${E}c: nierozpoczęty
${E}zrobione: 1, pominięte: 0, nieudane: 1, nierozpoczęte: 1
${E}b: nieudany" \
  "a=a
a.enc=Cg==
b=(40000 bytes)
b.enc=P
c=c"

row "Ctrl-C between two files: the summary so far, and the run ends by the signal" "" \
  'printf a >a; printf b >b; printf c >c; head -c 65536 /dev/zero | tr "\\0" x >big' 'encrypt a b c' 130 \
  "${E}zrobione: 1, pominięte: 0, nieudane: 0, przerwane: 1, nierozpoczęte: 1" \
  "a=a
a.enc=Cg==
b=b
big=(65536 bytes)
c=c" \
  'cat big >&8; wait_between_files "$pid" a.enc && kill -INT "$pid"'

row "Ctrl-C in the middle of a file: its result as it was" "fifo" \
  'printf a >a; mkfifo potok; printf b >b; printf P >potok.enc' 'encrypt a potok b' 130 \
  "${E}zrobione: 1, pominięte: 0, nieudane: 0, przerwane: 1, nierozpoczęte: 1" \
  'a=a
a.enc=Cg==
b=b
potok|
potok.enc=P' \
  'exec 7<>potok; printf xyz >&7; wait_in_fifo "$pid" potok && kill -INT "$pid"; exec 7>&-'

row "a result that differs in case only from another source is refused" "windows" \
  'printf a >a; printf P >A.enc' 'encrypt a A.enc' 1 \
  "${E}a: wynik \"a.enc\" zastąpiłby plik \"A.enc\" z tego samego polecenia; nic nie zapisano
${E}zrobione: 1, pominięte: 0, nieudane: 1
${E}a: nieudany" \
  'A.enc=P
A.enc.enc=Ow==
a=a'

row "two new results that differ in case only clash" "windows" \
  'printf Cg== >notes.txt; printf CQ== >NOTES.doc' 'decrypt notes.txt NOTES.doc' 1 \
  "${E}notes.txt: wynik \"notes.dec\" byłby też wynikiem pliku \"NOTES.doc\"; nic nie zapisano
${E}NOTES.doc: wynik \"NOTES.dec\" byłby też wynikiem pliku \"notes.txt\"; nic nie zapisano
${E}zrobione: 0, pominięte: 0, nieudane: 2
${E}notes.txt: nieudany
${E}NOTES.doc: nieudany" \
  'NOTES.doc=CQ==
notes.txt=Cg=='

[ "$failures" -eq 0 ]
