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

# The formatting check fails the stage, after the tests have run.
linux() {
  local formatted=0
  "$root/scripts/check-format.sh" || formatted=$?
  "$root/scripts/build.sh" "$root/build"
  ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"
  return "$formatted"
}

# A stage's build, where it has one of its own, is STAGE_build: it may have
# run ahead already (below), and then the stage finds nothing left to build.
sanitizers_build() {
  "$root/scripts/build.sh" "$root/build-sanitize" -DZAMKOWNIK_SANITIZE=ON
}
sanitizers() {
  sanitizers_build
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$(nproc)"
}

# ThreadSanitizer over the cipher, tool and window tests: the writer thread,
# the window's run on a thread of its own, the signal handler's record.
thread_sanitizer_build() {
  "$root/scripts/build.sh" "$root/build-tsan" -DZAMKOWNIK_TSAN=ON
}
thread_sanitizer() {
  thread_sanitizer_build
  TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/tsan.supp" ctest --test-dir "$root/build-tsan" --output-on-failure --parallel "$(nproc)"
}

windows_build() {
  "$root/scripts/test-windows.sh" --build-only
}
windows() {
  "$root/scripts/test-windows.sh"
}

fuzzers_build() {
  # Its own tree, as it needs clang++.
  cmake -S "$root/tests/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$root/build-fuzz"
}
fuzzers() {
  fuzzers_build
  # No fuzzer built would be no test run, an error.
  ctest --test-dir "$root/build-fuzz" --output-on-failure --no-tests=error --parallel "$(nproc)"
}

# The Linux and Windows builds above are its first side; the second is built
# ahead where it can be.
reproducible_build() {
  "$root/scripts/check-reproducible.sh" --second-side "$ahead/reproducible"
}
reproducible() {
  ZAMKOWNIK_FIRST_BUILDS="$root/build $root/build-windows" ZAMKOWNIK_SECOND_SIDE=${ahead:+$ahead/reproducible} \
    "$root/scripts/check-reproducible.sh"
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

# Builds ahead. A stage's tests leave the processor idle much of the time
# (waiting on Wine, on pipes, on the disk): meanwhile the builds of the stages
# after it go on, one after another in the order they are needed, at the
# lowest priority, so that they take only what the tests leave. A stage then
# finds its build done, or waits for it; its log is shown as the stage starts.
ahead=
builder=
if [ ${#stages[@]} -gt 1 ]; then
  ahead=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-ahead-XXXXXX")
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    ionice -c 3 -p "$BASHPID" 2>/dev/null || true
    for stage in "${stages[@]:1}"; do
      declare -F "${stage}_build" >/dev/null || continue
      # The Windows build is told where the Linux stage's tool is, if built.
      if [ "$stage" = windows ] && [[ " ${stages[*]} " == *" linux "* ]]; then
        until [ -e "$ahead/linux.done" ]; do sleep 1; done
      fi
      set +e
      (set -e; "${stage}_build") >"$ahead/$stage.log" 2>&1
      echo $? >"$ahead/$stage.built"
      set -e
    done
  ) &
  builder=$!
  trap 'kill "$builder" 2>/dev/null || true; rm -rf "$ahead"' EXIT
fi

# Waits for the build of a stage that went ahead, and shows its log.
take_build_ahead() {
  local stage=$1
  [ -n "$builder" ] && declare -F "${stage}_build" >/dev/null || return 0
  until [ -e "$ahead/$stage.built" ]; do
    kill -0 "$builder" 2>/dev/null || return 0  # the builder is gone: the stage builds for itself
    sleep 1
  done
  cat "$ahead/$stage.log"
}

failed=()
number=0
for stage in "${stages[@]}"; do
  number=$((number + 1))
  printf '\n==== Stage %d of %d: %s\n' "$number" "${#stages[@]}" "${titles[$stage]}"
  started=$SECONDS
  [ "$number" -eq 1 ] || take_build_ahead "$stage"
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
  [ -z "$ahead" ] || touch "$ahead/$stage.done"
done
[ -z "$builder" ] || wait "$builder"

if [ ${#failed[@]} -gt 0 ]; then
  printf '\n%d of %d stages failed:\n' "${#failed[@]}" "${#stages[@]}"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
printf '\nAll %d stages passed.\n' "${#stages[@]}"
