#!/usr/bin/env bash
# Times zamkownik-cli against cp + sync and coreutils base64 + sync on the same
# random file, in one run, and prints each command's time, CPU time and peak
# resident memory, and a table of the ratios beside their goals.
# Usage: bench/compare-processes.sh [SIZE_MIB] (default 1024); RUNS=N (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
cli="$root/build/cli/zamkownik-cli"
[ -x "$cli" ] || "$root/scripts/build.sh" "$root/build" -DZAMKOWNIK_BENCHMARKS=ON >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c "$((size_mib << 20))" /dev/urandom > plain
printf '1234' > key
"$cli" encrypt --key-file key -o plain.enc plain >/dev/null
base64 -w 76 plain > plain.b64
cat plain plain.enc plain.b64 > /dev/null  # into the page cache

commands=(
  "cp plain copy && sync copy"
  "cp plain.enc copy.enc && sync copy.enc"
  "base64 -w 76 plain > out.b64 && sync out.b64"
  "$cli encrypt --key-file key -o out.enc plain"
  "base64 -d plain.b64 > out.raw && sync out.raw"
  "$cli decrypt --key-file key -o out.dec plain.enc"
)
names=(cp cp-result-size base64-encode encrypt base64-decode decrypt)

named=()
for i in "${!commands[@]}"; do named+=(-n "${names[$i]}" "${commands[$i]}"); done
hyperfine --style basic --warmup 1 --runs "${RUNS:-5}" --export-json times.json "${named[@]}" >/dev/null
cmp -s out.dec plain || { echo "decrypt did not give the file back" >&2; exit 1; }

declare -A peak
for i in "${!commands[@]}"; do
  peak[${names[$i]}]=$(/usr/bin/time -f %M bash -c "${commands[$i]}" 2>&1 >/dev/null | tail -n 1)
done

field() { python3 -c "import json,sys; r={x['command']:x for x in json.load(open('times.json'))['results']}; x=r[sys.argv[1]]; print(x['mean'] if sys.argv[2]=='mean' else x['user']+x['system'])" "$1" "$2"; }
mean() { field "$1" mean; }
cpu() { field "$1" cpu; }
# One row of the goals table: what, measured value, goal, and whether it holds.
row() { python3 -c "import sys; v=float(sys.argv[2]); g=float(sys.argv[3]); print(f'{sys.argv[1]:<44} {v:>9.2f} {\"<= \" + sys.argv[3]:>9}  {\"yes\" if v <= g else \"no\"}')" "$@"; }
ratio() { python3 -c "import sys; print(float(sys.argv[1]) / float(sys.argv[2]))" "$1" "$2"; }

echo "File: ${size_mib} MiB of random bytes, in the page cache; every result flushed to disk."
echo "The disk's floor: copying an existing file of the result's size, and syncing it."
printf '%-15s %10s %10s %14s\n' command "mean (s)" "CPU (s)" "peak RSS (MiB)"
for name in "${names[@]}"; do
  printf '%-15s %10.3f %10.3f %14d\n' "$name" "$(mean "$name")" "$(cpu "$name")" "$((peak[$name] / 1024))"
done
echo
printf '%-44s %9s %9s  %s\n' "" measured goal met
row "encrypt / its floor (cp result size + sync)" "$(ratio "$(mean encrypt)" "$(mean cp-result-size)")" 1.1
row "decrypt / its floor (cp + sync)" "$(ratio "$(mean decrypt)" "$(mean cp)")" 1.1
row "encrypt / (base64 -w 76 + sync)" "$(ratio "$(mean encrypt)" "$(mean base64-encode)")" 0.3
row "decrypt / (base64 -d + sync)" "$(ratio "$(mean decrypt)" "$(mean base64-decode)")" 0.3
row "encrypt CPU / cp CPU (result size)" "$(ratio "$(cpu encrypt)" "$(cpu cp-result-size)")" 1.5
row "encrypt peak RSS (MiB)" "$((peak[encrypt] / 1024))" 64
row "decrypt peak RSS (MiB)" "$((peak[decrypt] / 1024))" 64
window_memory="$root/build/bench/window_memory"
if [ -x "$window_memory" ]; then
  window_peak=$(QT_QPA_PLATFORM=offscreen "$window_memory" plain 2>/dev/null | sed -n 's/^window peak RSS: \([0-9]*\) MiB$/\1/p')
  row "window peak RSS, encrypt and decrypt (MiB)" "$window_peak" 64
fi
