#!/usr/bin/env bash
# zamkownik-cli.exe end to end under Wine: a Polish file name, the key from a
# file or from standard input, the exit codes, and the report and messages on
# redirected streams (UTF-8 there).
# Paths are relative, since Wine misreads Unix paths in arguments.
# Usage: cli_under_wine_test.sh ZAMKOWNIK_CLI_EXE [LINUX_ZAMKOWNIK_CLI]
set -uo pipefail
cli=$1
linux_cli=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
expect() {  # what, expected, actual
  [ "$2" = "$3" ] || { echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; failures=$((failures + 1)); }
}

printf 'zażółć gęślą jaźń' >'źródło.txt'
printf 'klucz\n' >klucz

out=$(wine "$cli" encrypt --key-file klucz 'źródło.txt' 2>err)
expect "encrypt: exit status" 0 $?
expect "encrypt: report" $'Zaszyfrowano plik : źródło.txt\nNowy zaszyfrowany plik to : źródło.txt.enc' "$out"
# The same bytes as on Linux: this content XORed with "klucz", in Base64.
expect "encrypt: result" 'EQ2w37nYqfen/UsLsfq/8ACx5loBDbDZv+8=' "$(cat 'źródło.txt.enc')"
if [ -n "$linux_cli" ]; then
  "$linux_cli" encrypt --key-file klucz -o linux.enc 'źródło.txt' >/dev/null
  cmp -s linux.enc 'źródło.txt.enc'
  expect "encrypt: the Linux tool's bytes" 0 $?
fi

mv 'źródło.txt' 'oryginał.txt'
out=$(wine "$cli" decrypt --key-file klucz 'źródło.txt.enc' 2>err)
expect "decrypt: exit status" 0 $?
expect "decrypt: report" $'Zaszyfrowany plik to : źródło.txt.enc\nNowy odszyfrowany plik to : źródło.txt.dec' "$out"
cmp -s 'oryginał.txt' 'źródło.txt.dec'
expect "decrypt: the original back" 0 $?

wine "$cli" decrypt --key-file klucz brak.enc >/dev/null 2>err
expect "missing file: exit status" 1 $?
expect "missing file: message" 'zamkownik-cli: brak.enc: Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...' "$(cat err)"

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

[ "$failures" -eq 0 ]
