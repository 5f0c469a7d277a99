#!/usr/bin/env bash
# Times zamkownik-cli encrypting many small files in one run against the
# disk's floor for them, side by side in one run: a writer that copies each
# file to a new file, fsyncs it and renames it into place. Prints both times,
# their ratio and the tool's peak resident memory, for a flat folder and for
# a tree of folders, and the peak memory at a quarter of the files, which
# stays the same when memory is flat with the number of files.
# Usage: bench/many-files.sh [FILES] [FOLDERS] (default 2000 1); SIZE=bytes
# (default 8192); RUNS=N (default 3, the best of them counts).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-2000}
folders=${2:-1}
size=${SIZE:-8192}
runs=${RUNS:-3}
cli="${CLI:-$root/build/cli/zamkownik-cli}"
[ -x "$cli" ] || "$root/scripts/build.sh" "$root/build" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '1234' > key

# The sources, spread over the folders, each named once in list.
python3 - "$files" "$folders" "$size" <<'EOF'
import os, random, sys
files, folders, size = map(int, sys.argv[1:])
random.seed(1)
with open("list", "w") as names:
    for i in range(files):
        folder = f"d{i % folders:03}"
        os.makedirs(folder, exist_ok=True)
        path = f"{folder}/f{i:05}"
        with open(path, "wb") as f:
            f.write(random.randbytes(size))
        names.write(path + "\n")
EOF
mapfile -t sources < list
sync

# The floor: each source read, written to a new file, fsynced, renamed.
floor() {
  python3 - <<'EOF'
import os
for path in open("list").read().split():
    data = open(path, "rb").read()
    fd = os.open(path + ".tmp", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    os.fsync(fd)
    os.close(fd)
    os.rename(path + ".tmp", path + ".copy")
EOF
}
tool() { "$cli" encrypt --key-file key "${sources[@]}" >/dev/null; }

# Seconds of the best of runs, the two taking turns so that both see the same disk.
best_floor=999999
best_tool=999999
for _ in $(seq "$runs"); do
  start=$(date +%s.%N); floor; t=$(echo "$(date +%s.%N) - $start" | bc)
  best_floor=$(echo "if ($t < $best_floor) $t else $best_floor" | bc)
  start=$(date +%s.%N); tool; t=$(echo "$(date +%s.%N) - $start" | bc)
  best_tool=$(echo "if ($t < $best_tool) $t else $best_tool" | bc)
done

peak_kib() { /usr/bin/time -f %M "$cli" encrypt --key-file key "$@" 2>&1 >/dev/null | tail -n 1; }
peak_all=$(peak_kib "${sources[@]}")
peak_quarter=$(peak_kib "${sources[@]:0:$((files / 4))}")

printf '%d files of %d bytes in %d folder(s), best of %d runs\n' "$files" "$size" "$folders" "$runs"
printf '%-40s %8.2f s\n' "floor (write, fsync, rename each)" "$best_floor"
printf '%-40s %8.2f s\n' "zamkownik-cli encrypt, one run" "$best_tool"
printf '%-40s %8.2f   (goal <= 1.5)\n' "ratio to the floor" "$(echo "$best_tool / $best_floor" | bc -l)"
printf '%-40s %8d KiB (a quarter of the files: %d KiB)\n' "peak resident memory" "$peak_all" "$peak_quarter"
