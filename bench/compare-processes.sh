#!/usr/bin/env bash
# Times zamkownik-cli against cp + sync and coreutils base64 + sync on the same
# random file, in one run, and prints the ratios and each command's peak
# resident memory. Usage: bench/compare-processes.sh [SIZE_MIB] (default 1024)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${1:-1024}
cli="$root/build/cli/zamkownik-cli"
[ -x "$cli" ] || "$root/scripts/build.sh" "$root/build" >/dev/null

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

mean() { python3 -c "import json,sys; r={x['command']:x['mean'] for x in json.load(open('times.json'))['results']}; print(r[sys.argv[1]])" "$1"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

echo "File: ${size_mib} MiB of random bytes, in the page cache; every result flushed to disk."
printf '%-15s %10s %14s\n' command "mean (s)" "peak RSS (MiB)"
for name in "${names[@]}"; do
  printf '%-15s %10.3f %14d\n' "$name" "$(mean "$name")" "$((peak[$name] / 1024))"
done
echo
echo "encrypt / (cp + sync):            $(ratio "$(mean encrypt)" "$(mean cp)")   (target <= 3)"
echo "decrypt / (cp + sync):            $(ratio "$(mean decrypt)" "$(mean cp)")   (target <= 3)"
echo "encrypt / (base64 -w 76 + sync):  $(ratio "$(mean encrypt)" "$(mean base64-encode)")   (target <= 0.4)"
echo "decrypt / (base64 -d + sync):     $(ratio "$(mean decrypt)" "$(mean base64-decode)")   (target <= 0.4)"
# Writing and flushing a file of the encrypted file's size, with nothing
# computed, is the floor under the encrypt time on this disk.
echo "(cp of a file of the result's size + sync) / (base64 -w 76 + sync): $(ratio "$(mean cp-result-size)" "$(mean base64-encode)")   (the disk's floor for the line above)"
echo "encrypt peak RSS / file size:     $(ratio "${peak[encrypt]}" "$((size_mib * 1024))")   (target <= 1.5 + 16 MiB)"
echo "decrypt peak RSS / input size:    $(ratio "${peak[decrypt]}" "$(( $(stat -c %s plain.enc) / 1024 ))")   (target <= 1.1 + 16 MiB)"
