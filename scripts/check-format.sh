#!/usr/bin/env bash
# Checks that every C++ file git tracks is formatted as .clang-format says
# (clang-format 14, Debian 12's; another version formats a little otherwise).
# Names each file that differs and fails; prints nothing when all agree.
# Usage: check-format.sh
# To format them: git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" clang-format-14

# Many files to each clang-format: it takes longer to start than to format one.
# Each place it would change is one line "FILE:LINE:COLUMN: error: …".
status=0
output=$(git ls-files -z '*.cpp' '*.h' |
  xargs -0 -n 64 -P "$(nproc)" clang-format-14 --style=file --dry-run -Werror 2>&1) || status=$?
differing=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$output" | sort -u)
if [ "$status" -ne 0 ] && [ -z "$differing" ]; then
  echo "clang-format-14 failed: $output" >&2
  exit 1
fi
if [ -n "$differing" ]; then
  echo "Not formatted as .clang-format says (git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i):" >&2
  sed 's/^/  /' <<<"$differing" >&2
  exit 1
fi
