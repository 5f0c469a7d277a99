#!/usr/bin/env bash
# Builds a release into DIST_DIR (emptied first): the Debian package, the
# Windows zip and MSI, and SHA256SUMS over them.
# Usage: release.sh [DIST_DIR]  (default: dist)
#
# Signed when these name the files (otherwise the release is unsigned, and
# says so; the checksums are written either way):
#   ZAMKOWNIK_SIGN_CERT      the code-signing certificate, PEM (its chain after it)
#   ZAMKOWNIK_SIGN_KEY       its private key, PEM, without a passphrase
#   ZAMKOWNIK_TIMESTAMP_URL  optional: a time-stamping server (RFC 3161) for
#                            the Authenticode signatures
#   ZAMKOWNIK_GPG_KEY        the OpenPGP key (its id or fingerprint, in gpg's
#                            keyring) that signs SHA256SUMS
# Both .exe files are signed before they are zipped and packed, then the MSI
# (osslsigncode); SHA256SUMS gets a detached armoured signature
# (SHA256SUMS.asc). Each signature can be taken off again to compare a file
# with a rebuild (docs/reproducible-builds.md).
# ZAMKOWNIK_RELEASE_BUILDS="LINUX_BUILD WINDOWS_BUILD": build trees already
# made by scripts/build.sh and scripts/package-windows.sh, packed as they are
# instead of building build-release and build-release-windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(realpath -m "${1:-$root/dist}")

authenticode=false
if [ -n "${ZAMKOWNIK_SIGN_CERT:-}${ZAMKOWNIK_SIGN_KEY:-}" ]; then
  [ -f "${ZAMKOWNIK_SIGN_CERT:-}" ] && [ -f "${ZAMKOWNIK_SIGN_KEY:-}" ] ||
    { echo "release.sh: ZAMKOWNIK_SIGN_CERT and ZAMKOWNIK_SIGN_KEY must both name files" >&2; exit 2; }
  authenticode=true
fi
openpgp=false
[ -n "${ZAMKOWNIK_GPG_KEY:-}" ] && openpgp=true

read -r linux windows <<<"${ZAMKOWNIK_RELEASE_BUILDS:-}"
if [ -z "${windows:-}" ]; then
  linux=$root/build-release windows=$root/build-release-windows
  "$root/scripts/build.sh" "$linux" -DZAMKOWNIK_TESTS=OFF
  "$root/scripts/package-windows.sh" "$windows" -DZAMKOWNIK_TESTS=OFF >/dev/null
fi

# Signs a Windows file in place (a program or the MSI) with Authenticode.
sign_authenticode() {
  local file=$1 timestamp=()
  [ -n "${ZAMKOWNIK_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$ZAMKOWNIK_TIMESTAMP_URL")
  osslsigncode sign -certs "$ZAMKOWNIK_SIGN_CERT" -key "$ZAMKOWNIK_SIGN_KEY" -h sha256 \
    -n Zamkownik "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
}
export -f sign_authenticode

rm -rf "$dist"
mkdir -p "$dist"
work=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-release-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/scripts/pack-deb.sh" "$linux" "$work/deb"
cp "$work/deb/"*.deb "$dist/"
if $authenticode; then
  ZAMKOWNIK_SIGN_EXE=sign_authenticode "$root/scripts/pack-windows.sh" "$windows" "$work/windows" >/dev/null
  sign_authenticode "$work/windows/"*.msi
else
  "$root/scripts/pack-windows.sh" "$windows" "$work/windows" >/dev/null
fi
cp "$work/windows/"*.zip "$work/windows/"*.msi "$dist/"

(cd "$dist" && sha256sum -- *.deb *.zip *.msi >SHA256SUMS)
if $openpgp; then
  gpg --batch --yes --local-user "$ZAMKOWNIK_GPG_KEY" --detach-sign --armor --output "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS"
fi

echo "Release in $dist:"
(cd "$dist" && ls -1)
$authenticode || echo "UNSIGNED: the programs and the MSI carry no Authenticode signature (set ZAMKOWNIK_SIGN_CERT and ZAMKOWNIK_SIGN_KEY)."
$openpgp || echo "UNSIGNED: SHA256SUMS has no OpenPGP signature (set ZAMKOWNIK_GPG_KEY)."
