#!/usr/bin/env bash
# The tool with streams for files: /dev/stdin from a pipe as the source, and
# the tool's own standard output, a pipe, as the target.
# Usage: stream_files_test.sh ZAMKOWNIK_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # what, expected, actual
  [ "$2" = "$3" ] || { echo "FAIL: $1: expected '$2', got '$3'"; failures=$((failures + 1)); }
}
printf 'klucz' >"$work/key"

# A pipe reports no size: it is read to its end all the same.
printf 'tajna treść' | "$cli" encrypt --key-file "$work/key" -o "$work/piped.enc" /dev/stdin >/dev/null
expect "encrypting /dev/stdin: exit status" 0 $?
"$cli" decrypt --key-file "$work/key" -o "$work/piped.dec" "$work/piped.enc" >/dev/null
expect "what came through the pipe" 'tajna treść' "$(cat "$work/piped.dec")"

# The result into a pipe: written into it, never replacing it.
printf 'tajna treść' >"$work/plain"
"$cli" encrypt --key-file "$work/key" -o "$work/plain.enc" "$work/plain" >/dev/null
"$cli" encrypt --key-file "$work/key" -o /proc/self/fd/3 "$work/plain" 3>&1 >/dev/null | cat >"$work/from-pipe.enc"
expect "encrypting into a pipe: exit status" 0 "${PIPESTATUS[0]}"
cmp -s "$work/plain.enc" "$work/from-pipe.enc"
expect "what came out of the pipe" 0 $?

[ "$failures" -eq 0 ]
