#!/usr/bin/env bash
# scripts/release.sh signing for real, with a throwaway certificate authority,
# code-signing certificate and OpenPGP key made here: both programs and the
# MSI verify against that authority, SHA256SUMS against that key, and the
# checksums against dist/; one flipped byte fails each of these checks. A
# signature taken off gives back the unsigned program of the build, in the
# zip and in the MSI, and an unsigned release says so and still writes its
# checksums.
# Usage: release_signing_test.sh LINUX_BUILD WINDOWS_BUILD
# (the trees of scripts/build.sh and scripts/package-windows.sh, packed as they are)
set -uo pipefail
linux=$(realpath "$1") windows=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zamkownik-release-test-XXXXXX")
export GNUPGHOME=$scratch/gnupg
trap 'gpgconf --kill all 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@" >"$scratch/output" 2>&1; then echo "ok    $what"; else echo "FAIL  $what"; cat "$scratch/output"; failures=$((failures + 1)); fi
}
not() { ! "$@"; }
# A copy of FILE at COPY with the byte at OFFSET changed.
flipped() {
  /usr/bin/python3 - "$@" <<'PYTHON'
import sys
source, copy, offset = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = bytearray(open(source, 'rb').read())
data[offset] ^= 0x01
open(copy, 'wb').write(data)
PYTHON
}
# Runs release.sh into DIST with the environment's ASSIGNMENTS…; its output in DIST.log.
run_release() {
  local dist=$1
  shift
  env "$@" bash "$root/scripts/release.sh" "$dist" >"$dist.log" 2>&1 || { cat "$dist.log"; return 1; }
}
verify_authenticode() { osslsigncode verify -CAfile "$scratch/ca.pem" -in "$1"; }

cd "$scratch" || exit 1
# The authority, and a code-signing certificate it issued.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Zamkownik test authority" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null &&
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Zamkownik test signer" 2>/dev/null &&
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext &&
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.pem 2>/dev/null || { echo "FAIL  openssl made no certificate"; exit 1; }
mkdir -m 700 "$GNUPGHOME"
gpg --batch --passphrase '' --quick-gen-key 'Zamkownik test <test@zamkownik.invalid>' ed25519 sign 1d 2>/dev/null ||
  { echo "FAIL  gpg made no key"; exit 1; }
fingerprint=$(gpg --batch --with-colons --list-keys | awk -F: '/^fpr/ { print $10; exit }')

export ZAMKOWNIK_RELEASE_BUILDS="$linux $windows"
check "release.sh makes a signed release" run_release dist ZAMKOWNIK_SIGN_CERT=signer.pem ZAMKOWNIK_SIGN_KEY=signer.key \
  ZAMKOWNIK_GPG_KEY="$fingerprint"
check "it says nothing of being unsigned" not grep -q UNSIGNED dist.log
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")
zip=dist/Zamkownik-$version-win64.zip msi=dist/Zamkownik-$version-win64.msi
check "dist holds the .deb, the zip, the MSI, SHA256SUMS and its signature" test "$(ls dist | tr '\n' ' ')" = \
  "SHA256SUMS SHA256SUMS.asc Zamkownik-$version-win64.msi Zamkownik-$version-win64.zip zamkownik_${version}_amd64.deb "
check "sha256sum -c in dist" sh -c 'cd dist && sha256sum -c SHA256SUMS'
check "gpg --verify SHA256SUMS" gpg --batch --verify dist/SHA256SUMS.asc dist/SHA256SUMS
unzip -q -j "$zip" '*.exe' -d signed
for exe in signed/Zamkownik.exe signed/zamkownik-cli.exe; do
  check "osslsigncode verify $(basename "$exe")" verify_authenticode "$exe"
done
check "osslsigncode verify the MSI" verify_authenticode "$msi"

# One flipped byte: in a program's code, in the MSI's cabinet, in a package,
# in SHA256SUMS.
flipped signed/zamkownik-cli.exe flipped.exe 4096
check "a flipped byte in a program fails osslsigncode verify" not verify_authenticode flipped.exe
cabinet=$(grep -obUaP 'MSCF\x00' "$msi" | head -n 1 | cut -d: -f1)
flipped "$msi" flipped.msi $((cabinet + 200))
check "a flipped byte in the MSI fails osslsigncode verify" not verify_authenticode flipped.msi
cp -r dist flipped-dist
flipped dist/SHA256SUMS flipped-dist/SHA256SUMS 0
check "a flipped byte in SHA256SUMS fails gpg --verify" not gpg --batch --verify flipped-dist/SHA256SUMS.asc flipped-dist/SHA256SUMS
cp dist/SHA256SUMS flipped-dist/
deb=$(cd dist && ls *.deb)
flipped "dist/$deb" "flipped-dist/$deb" 1000
check "a flipped byte in the .deb fails sha256sum -c" not sh -c 'cd flipped-dist && sha256sum -c SHA256SUMS'

# The signature taken off, a program of the zip or of the MSI is the build's
# own again.
unzip -q -j "$windows/package/$(basename "$zip")" '*.exe' -d unsigned
msiextract -C from-msi "$msi" >/dev/null
# True if the program at PATH, its signature taken off, is the unsigned build's.
unsigned_is_the_builds() {
  rm -f stripped.exe && osslsigncode remove-signature -in "$1" -out stripped.exe >/dev/null && cmp stripped.exe "unsigned/$(basename "$1")"
}
for exe in Zamkownik.exe zamkownik-cli.exe; do
  check "$exe of the zip, its signature taken off, is the unsigned build's" unsigned_is_the_builds "signed/$exe"
  check "$exe of the MSI, its signature taken off, is the unsigned build's" unsigned_is_the_builds "from-msi/Zamkownik/$exe"
done

# Unsigned: said so, checksums still written, and the packages the build's own.
check "release.sh makes an unsigned release" run_release unsigned-dist
check "it says the release is unsigned" grep -q UNSIGNED unsigned-dist.log
check "the unsigned release has checksums and no signature" \
  sh -c 'cd unsigned-dist && sha256sum -c SHA256SUMS && test ! -e SHA256SUMS.asc'
for package in "$(basename "$zip")" "$(basename "$msi")"; do
  check "the unsigned $package is the package script's" cmp "unsigned-dist/$package" "$windows/package/$package"
done
[ "$failures" -eq 0 ]
