#!/usr/bin/env bash
# Renders every icon file from app/resources/Zamkownik.svg: the PNGs of the
# window icon and the hicolor theme, and the Windows icon group MAINICON.ico.
# The results are committed, so that a build needs no renderer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
resources="$root/app/resources"
"$root/scripts/install-deps.sh" librsvg2-bin python3-pil

mkdir -p "$resources/icons"
for size in $(grep -E '^[0-9]+$' "$resources/icon-sizes.txt"); do
  rsvg-convert -w "$size" -h "$size" "$resources/Zamkownik.svg" -o "$resources/icons/Zamkownik-$size.png"
done
/usr/bin/python3 "$root/scripts/make-ico.py" "$resources/icons" "$resources/MAINICON.ico"
