#!/usr/bin/env bash
# Builds and runs every test, in stages: once as built for release, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once under ThreadSanitizer,
# once built for Windows and run under Wine; then the fuzzers over their
# corpus (tests/fuzz, built with clang++), and the first and fourth stages'
# builds compared byte for byte with a build from a fresh clone
# (check-reproducible.sh). Tests run two at a time, or as many as there are
# cores. Every stage runs, whatever an earlier one did; the script then names
# the stages that failed. A compiler warning fails a build.
# Usage: test.sh [STAGE…]  (default: every stage; the names are in stages=() below)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ZAMKOWNIK_WARNINGS_AS_ERRORS=1
"$root/scripts/install-deps.sh"
# Every test keeps what it writes in a temporary folder of its own and
# removes it. The run hands them a folder of its own as TMPDIR, and names
# what is left in it at the end (that fails the run). Open to all, with the
# sticky bit, as /tmp is: tests run programs as other users in it.
run_temporary=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-tests-XXXXXX")
chmod 1777 "$run_temporary"
# Without a session's runtime folder Qt makes one in TMPDIR: the run gives
# the programs one, as a login would.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$run_temporary/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
export TMPDIR=$run_temporary

# The formatting check fails the stage, after the tests have run.
linux() {
  local formatted=0
  "$root/scripts/check-format.sh" || formatted=$?
  "$root/scripts/build.sh" "$root/build"
  ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"
  return "$formatted"
}

sanitizers() {
  "$root/scripts/build.sh" "$root/build-sanitize" -DZAMKOWNIK_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$(nproc)"
}

# ThreadSanitizer over the cipher, tool and window tests: the writer thread,
# the window's run on a thread of its own, the signal handler's record.
thread_sanitizer() {
  "$root/scripts/build.sh" "$root/build-tsan" -DZAMKOWNIK_TSAN=ON
  TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" ctest --test-dir "$root/build-tsan" --output-on-failure --parallel "$(nproc)"
}

windows() {
  "$root/scripts/test-windows.sh"
}

fuzzers() {
  # Its own tree, as it needs clang++; no fuzzer built would be no test run, an error.
  cmake -S "$root/tests/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$root/build-fuzz"
  ctest --test-dir "$root/build-fuzz" --output-on-failure --no-tests=error --parallel "$(nproc)"
}

# The Linux and Windows builds above are its first side.
reproducible() {
  ZAMKOWNIK_FIRST_BUILDS="$root/build $root/build-windows" "$root/scripts/check-reproducible.sh"
}

stages=(linux sanitizers thread_sanitizer windows fuzzers reproducible)
declare -A titles=(
  [linux]="Linux: build and tests"
  [sanitizers]="Linux under AddressSanitizer and UndefinedBehaviorSanitizer: build and tests"
  [thread_sanitizer]="Linux under ThreadSanitizer: build and tests"
  [windows]="Windows: cross-build, packages, and tests under Wine"
  [fuzzers]="Fuzzers over their corpus"
  [reproducible]="Reproducible builds: the builds above and a fresh clone's compared"
)
# Only the stages named, when any are: scripts/test.sh linux windows
if [ $# -gt 0 ]; then
  for stage in "$@"; do
    [ -n "${titles[$stage]:-}" ] || { echo "test.sh: no stage '$stage'; the stages: ${stages[*]}" >&2; exit 2; }
  done
  stages=("$@")
fi
failed=()
number=0
for stage in "${stages[@]}"; do
  number=$((number + 1))
  printf '\n==== Stage %d of %d: %s\n' "$number" "${#stages[@]}" "${titles[$stage]}"
  started=$SECONDS
  # In a subshell of its own, so that the first failing command ends the stage
  # and not the script.
  set +e
  (set -e; "$stage")
  status=$?
  set -e
  elapsed=$((SECONDS - started))
  if [ "$status" -eq 0 ]; then
    printf '==== Passed in %dm%02ds: %s\n' $((elapsed / 60)) $((elapsed % 60)) "${titles[$stage]}"
  else
    printf '==== FAILED (exit status %d) in %dm%02ds: %s\n' "$status" $((elapsed / 60)) $((elapsed % 60)) "${titles[$stage]}"
    failed+=("${titles[$stage]}")
  fi
done

[ "${XDG_RUNTIME_DIR:-}" != "$run_temporary/runtime" ] || rm -rf "$XDG_RUNTIME_DIR"
left=$(cd "$run_temporary" && find . -mindepth 1 -maxdepth 2 | head -n 20)
if [ ${#failed[@]} -gt 0 ]; then
  printf '\n%d of %d stages failed:\n' "${#failed[@]}" "${#stages[@]}"
  printf '  %s\n' "${failed[@]}"
  if [ -n "$left" ]; then echo "What they left is in $run_temporary."; else rmdir "$run_temporary"; fi
  exit 1
fi
if [ -n "$left" ]; then
  printf '\nAll %d stages passed, but these were left in the temporary folder %s:\n%s\n' \
    "${#stages[@]}" "$run_temporary" "$left"
  exit 1
fi
rmdir "$run_temporary"
printf '\nAll %d stages passed.\n' "${#stages[@]}"
