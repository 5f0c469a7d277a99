#!/usr/bin/env bash
# Builds and runs every test: once as built for release, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once built for Windows and
# run under Wine; then fuzzes the cipher's text form with libFuzzer for a
# minute (tests/fuzz, built with clang++).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure

"$root/scripts/build.sh" "$root/build-sanitize" -DZAMKOWNIK_SANITIZE=ON -DZAMKOWNIK_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure

# ThreadSanitizer over the cipher, tool and window tests: the writer thread,
# the window's run on a thread of its own, the signal handler's record.
"$root/scripts/build.sh" "$root/build-tsan" -DZAMKOWNIK_TSAN=ON -DZAMKOWNIK_BENCHMARKS=OFF
TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" ctest --test-dir "$root/build-tsan" --output-on-failure

# The Windows build, and its tests under Wine.
"$root/scripts/test-windows.sh"

# Its own tree, as it needs clang++; no fuzzer built would be no test run, an error.
cmake -S "$root/tests/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$root/build-fuzz"
ctest --test-dir "$root/build-fuzz" --output-on-failure --no-tests=error --parallel 2
