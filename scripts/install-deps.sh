#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building, running and testing
# Zamkownik needs and that is not installed yet; given package names, those
# instead (the other scripts' own tools). Run as root on Debian 12.
# Usage: install-deps.sh [PACKAGE…]
set -euo pipefail

project_packages=(
  cmake g++ ninja-build pkg-config qt6-base-dev          # building
  clang-format-14                                        # the formatting check
  qt6-base-private-dev                                   # the window tests' close requests
  openbox wmctrl x11-utils                               #   and a real window manager for some
  python3-pyatspi at-spi2-core dbus-daemon              #   and a screen reader's view over AT-SPI
  scdoc                                                  # the manual pages
  qt6-translations-l10n                                  # Qt's dialogs in the user's language
  libattr1-dev                                           # the file routines
  libgtest-dev libbenchmark-dev hyperfine time python3   # tests and benchmarks
  fiu-utils                                              # fault injection in tests
  binutils-mingw-w64-i686 icoutils                       # the Windows resources' test
  g++-mingw-w64-x86-64-posix googletest                  # the Windows build and its tests,
  wine wine64 fonts-wine fonts-liberation                #   run under Wine,
  fuse3 libfuse3-dev                                     #   with a source that holds a run
  wixl msitools zip unzip faketime                       # the Windows package,
  osslsigncode gnupg openssl                             #   and a release's signatures
  desktop-file-utils appstream dpkg-dev file xvfb        # the package's test,
  lintian man-db                                         #   with its lint and manual pages
  clang libclang-rt-14-dev                               # the fuzzers: clang++ and libFuzzer
)
if [ $# -gt 0 ]; then packages=("$@"); else packages=("${project_packages[@]}"); fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# Wait for another apt-get or dpkg to let go of the lock instead of failing.
apt_options=(-o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
export DEBIAN_FRONTEND=noninteractive
apt-get "${apt_options[@]}" update -qq
apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
