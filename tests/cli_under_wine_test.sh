#!/usr/bin/env bash
# zamkownik-cli.exe end to end under Wine: a Polish file name, the key from a
# file or from standard input, the exit codes, and the report and messages on
# redirected streams (UTF-8 and CR LF there).
# Paths are relative, since Wine misreads Unix paths in arguments.
# Usage: cli_under_wine_test.sh ZAMKOWNIK_CLI_EXE [LINUX_ZAMKOWNIK_CLI]
set -uo pipefail
cli=$1
linux_cli=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
starts() {  # what, expected beginning, actual
  expect "$1" "$2" "${3:0:${#2}}"
}
expect() {  # what, expected, actual
  [ "$2" = "$3" ] || { echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; failures=$((failures + 1)); }
}
lines() {  # the lines of file $1, which end in CR LF, as LF lines; a line without CR is marked
  awk '{ if (!sub(/\r$/, "")) $0 = $0 "<LF without CR>"; print }' "$1"
}

printf 'zażółć gęślą jaźń' >'źródło.txt'
printf 'klucz\n' >klucz

wine "$cli" encrypt --key-file klucz 'źródło.txt' >out 2>err
expect "encrypt: exit status" 0 $?
expect "encrypt: report, in CR LF lines" $'Zaszyfrowano plik : źródło.txt\r\nNowy zaszyfrowany plik to : źródło.txt.enc\r\n.' "$(cat out; printf .)"
# The same bytes as on Linux: this content XORed with "klucz", in Base64.
expect "encrypt: result" 'EQ2w37nYqfen/UsLsfq/8ACx5loBDbDZv+8=' "$(cat 'źródło.txt.enc')"
if [ -n "$linux_cli" ]; then
  "$linux_cli" encrypt --key-file klucz -o linux.enc 'źródło.txt' >/dev/null
  cmp -s linux.enc 'źródło.txt.enc'
  expect "encrypt: the Linux tool's bytes" 0 $?
fi

mv 'źródło.txt' 'oryginał.txt'
wine "$cli" decrypt --key-file klucz 'źródło.txt.enc' >out 2>err
expect "decrypt: exit status" 0 $?
expect "decrypt: report" $'Zaszyfrowany plik to : źródło.txt.enc\nNowy odszyfrowany plik to : źródło.txt.dec' "$(lines out)"
cmp -s 'oryginał.txt' 'źródło.txt.dec'
expect "decrypt: the original back" 0 $?

wine "$cli" decrypt --key-file klucz brak.enc >/dev/null 2>err
expect "missing file: exit status" 1 $?
expect "missing file: message" 'zamkownik-cli: brak.enc: Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...' "$(lines err)"

wine "$cli" encrypt --key-file brak 'oryginał.txt' >/dev/null 2>err
expect "missing key file: exit status" 1 $?
named='zamkownik-cli: plik klucza "brak": Cannot open file "'
expect "missing key file: named as the key file" "$named" "$(head -c "$(printf %s "$named" | wc -c)" err)"

printf 'klucz\r\n' | wine "$cli" encrypt --key-file - -o ze-stdin.enc 'oryginał.txt' >/dev/null 2>err
expect "--key-file -: exit status" 0 $?
cmp -s ze-stdin.enc 'źródło.txt.enc'
expect "--key-file -: the same result" 0 $?

# A pipe is no terminal: without --key-file, nothing is read from it.
printf 'klucz\n' | wine "$cli" encrypt -o z-potoku.enc 'oryginał.txt' >/dev/null 2>err
expect "key piped without --key-file: exit status" 2 $?
expect "key piped without --key-file: nothing written" no "$([ -e z-potoku.enc ] && echo yes || echo no)"

wine "$cli" szyfruj x >/dev/null 2>err
expect "usage error: exit status" 2 $?

# A reader of standard output that goes ends the run at once, without a
# word, with the status a shell gives a program that SIGPIPE ends; a file
# target is written all the same.
head -c 300000 /dev/urandom >duzy
wine "$cli" encrypt --key-file klucz -o - duzy 2>err | head -c 10 >/dev/null
expect "reader gone: exit status" 141 "${PIPESTATUS[0]}"
expect "reader gone: no message" '' "$(cat err)"
wine "$cli" encrypt --key-file klucz -o duzy.enc duzy 2>err | true
expect "reader of the report gone: exit status" 141 "${PIPESTATUS[0]}"
expect "reader of the report gone: no message" '' "$(cat err)"
wine "$cli" decrypt --key-file klucz -o duzy.dec duzy.enc >/dev/null 2>&1
cmp -s duzy duzy.dec
expect "reader of the report gone: the target written" 0 $?
expect "reader gone: nothing left" '' "$(ls -A | grep '^\.zamkownik-')"
# A report that cannot be written, the files being written: status 3.
wine "$cli" encrypt --key-file klucz -o duzy.enc duzy >/dev/full 2>err
expect "report not written: exit status" 3 $?

# Standard output that is the file to read is refused before anything is
# written; standard input under the key file's name is standard input. The
# streams are redirected by cmd, so that they are Windows files.
cp duzy ten-sam
wine cmd /c "$(winepath -w "$cli") encrypt --key-file klucz ten-sam -o - >> ten-sam" >/dev/null 2>err
expect "standard output that is the source: exit status" 1 $?
expect "standard output that is the source: message" 'zamkownik-cli: ten-sam: Standardowe wyjście to ten sam plik, który ma być czytany; nic nie zapisano.' "$(lines err)"
cmp -s duzy ten-sam
expect "standard output that is the source: the source intact" 0 $?
wine cmd /c "$(winepath -w "$cli") encrypt --key-file klucz - < klucz" >out 2>err
expect "key file that is standard input, and FILE -: exit status" 2 $?
expect "key file that is standard input, and FILE -: nothing written" '' "$(cat out)"

# A device's name never passes for a file, as source or as target: the
# missing-file message or the create error, exit 1, and nothing written.
for device in NUL nul.txt 'C:\windows\nul' aux.txt COM1 'lpt1.log'; do
  wine "$cli" encrypt --key-file klucz "$device" >out 2>err
  expect "device $device as the source: exit status" 1 $?
  expect "device $device as the source: message" "zamkownik-cli: $device: Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ..." "$(lines err)"
  wine "$cli" encrypt --key-file klucz -o "$device" 'oryginał.txt' >out 2>err
  expect "device $device as the target: exit status" 1 $?
  starts "device $device as the target: message" 'zamkownik-cli: oryginał.txt: Cannot create file "' "$(cat err)"
done

# The target is held from the start of a run to its end: a second process
# cannot open it meanwhile, and the run still succeeds. The run reads a pipe
# that is kept open until the second process has been refused.
mkfifo wejście
printf 'poprzedni' >trzymany.enc
wine "$cli" encrypt --key-file klucz -o trzymany.enc - <wejście >out 2>err &
run=$!
exec 7>wejście
printf 'zażółć gęślą jaźń' >&7
for _ in $(seq 600); do ls -A | grep -q '^\.zamkownik-' && break; sleep 0.1; done
wine "$cli" encrypt --key-file klucz -o drugi.enc trzymany.enc >/dev/null 2>err2
expect "held target: a second process's exit status" 1 $?
starts "held target: a second process is refused" 'zamkownik-cli: trzymany.enc: Cannot open file "' "$(cat err2)"
exec 7>&-
wait "$run"
expect "held target: the run's exit status" 0 $?
expect "held target: the run's result" 'EQ2w37nYqfen/UsLsfq/8ACx5loBDbDZv+8=' "$(cat trzymany.enc)"

# A replaced target is never more open than it was: Wine makes a file's
# access list up from its Unix mode, and that list copied as it is made the
# mode 0775.
for mode in 600 640 644; do
  printf 'poprzedni' >tryb.enc
  chmod "$mode" tryb.enc
  wine "$cli" encrypt --quiet --key-file klucz -o tryb.enc 'oryginał.txt' >/dev/null 2>err
  expect "mode $mode: exit status" 0 $?
  # What Wine's list shows: the owner's bits and the others', the group as the others.
  expect "mode $mode: the mode after" "$(printf %o $((8#$mode & 8#606 | (8#$mode & 8#6) << 3)))" "$(stat -c %a tryb.enc)"
done

# A path of over 300 characters, end to end.
deep=$(printf 'folder-o-długiej-nazwie-%02d/' $(seq 12))
mkdir -p "$deep"
cp 'oryginał.txt' "$deep/plik.txt"
[ $((${#PWD} + ${#deep})) -gt 300 ]
expect "long path: over 300 characters" 0 $?
wine "$cli" encrypt --quiet --key-file klucz "$deep/plik.txt" >/dev/null 2>err
expect "long path: encrypt exit status" 0 $?
wine "$cli" decrypt --quiet --key-file klucz "$deep/plik.txt.enc" >/dev/null 2>err
expect "long path: decrypt exit status" 0 $?
cmp -s 'oryginał.txt' "$deep/plik.txt.dec"
expect "long path: the original back" 0 $?

[ "$failures" -eq 0 ]
