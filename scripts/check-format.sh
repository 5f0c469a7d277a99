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

differing=$(git ls-files -z '*.cpp' '*.h' |
  xargs -0 -n 16 -P "$(nproc)" sh -c 'for file; do clang-format-14 --style=file "$file" | cmp -s - "$file" || echo "$file"; done' sh |
  sort)
if [ -n "$differing" ]; then
  echo "Not formatted as .clang-format says (git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i):" >&2
  sed 's/^/  /' <<<"$differing" >&2
  exit 1
fi
