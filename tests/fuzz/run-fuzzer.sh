#!/usr/bin/env bash
# Runs a libFuzzer harness on a temporary copy of a seed corpus, so that the
# inputs it finds never land in the repository.
# Usage: run-fuzzer.sh HARNESS SEED_DIR [LIBFUZZER_OPTIONS…]
set -euo pipefail
harness=$1
seeds=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$seeds/." "$work"
"$harness" "$@" "$work"
