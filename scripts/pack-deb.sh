#!/usr/bin/env bash
# Packs a Linux build into the Debian package, in OUTDIR.
# CPack gives the package's members and folders the modes that the umask
# leaves, so it runs under 022 here: the package is then the same bytes
# whatever umask the builder has.
# Usage: pack-deb.sh BUILD OUTDIR
set -euo pipefail
umask 022
cpack --config "$1/CPackConfig.cmake" -B "$2" >/dev/null
