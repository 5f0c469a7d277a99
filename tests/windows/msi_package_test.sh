#!/usr/bin/env bash
# The Windows installer under Wine: a silent install puts both programs, the
# user's README and the licence into Program Files, a Start-menu shortcut with the
# program's icon and an uninstall entry (no "Modify", the installed size); the
# installed programs run; a silent uninstall takes all of it away again. On a
# Windows older than 10 1607 it refuses to install, and says why. Also what
# the zip holds.
# Usage: msi_package_test.sh PACKAGE_DIR VERSION
# (inside scripts/test-windows.sh, which sets up Wine and its display)
set -uo pipefail
package=$1
version=$2
name=Zamkownik-$version-win64
failures=0
x11_window=$(cd "$(dirname "$0")/.." && pwd)/x11_window.py
title='Szyfrowanie/Deszyfrowanie;  autor: Wertolin'
check() {
  local what=$1
  shift
  if "$@" >/dev/null; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}
not() { ! "$@"; }

for file in "$name.zip" "$name.msi"; do
  [ -f "$package/$file" ] || { echo "FAIL  no $package/$file: scripts/package-windows.sh makes it"; exit 1; }
done

files="LICENSE.txt README.txt Zamkownik.exe zamkownik-cli.exe"
check "the zip holds the programs, the README and the licence in one folder" \
  test "$(zipinfo -1 "$package/$name.zip" | grep -v '/$' | sort | tr '\n' ' ')" = \
  "$(for f in $files; do echo "$name/$f"; done | sort | tr '\n' ' ')"
# The documents as a Windows editor wants them: UTF-8, every line ended by CR LF.
from_zip() { unzip -p "$package/$name.zip" "$name/$1"; }
crlf_utf8() {
  from_zip "$1" | iconv -f UTF-8 -t UTF-8 >/dev/null &&
    [ "$(from_zip "$1" | grep -c $'\r$')" -eq "$(from_zip "$1" | wc -l)" ] &&
    [ "$(from_zip "$1" | tail -c 2 | od -An -tx1 | tr -d ' ')" = 0d0a ]
}
check "README.txt is UTF-8 with CR LF" crlf_utf8 README.txt
# Notepad before Windows 10 1903 takes UTF-8 for the ANSI code page without it.
starts_with_bom() { [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ]; }
check "README.txt starts with UTF-8's byte-order mark" starts_with_bom <(from_zip README.txt)
check "LICENSE.txt is UTF-8 with CR LF" crlf_utf8 LICENSE.txt
check "the licence is MIT's" test "$(from_zip LICENSE.txt | head -n 1)" = $'MIT License\r'
# The user's README, not the developer's: Polish first, then English.
readme=$(from_zip README.txt | tr -d '\r')
polish=$(grep -n -m1 '^Co robi' <<<"$readme" | cut -d: -f1)
english=$(grep -n -m1 '^What it does' <<<"$readme" | cut -d: -f1)
check "README.txt speaks Polish first, then English" test "${polish:-0}" -gt 0 -a "${english:-0}" -gt "${polish:-0}"
for word in Zamkownik.exe zamkownik-cli.exe --key-file LICENSE.txt 7294; do
  check "README.txt speaks of $word" grep -qF -- "$word" <<<"$readme"
done
check "README.txt says nothing of apt-get or scripts/" not grep -qE 'apt-get|scripts/' <<<"$readme"

msi=$(winepath -w "$package/$name.msi")
programs="$WINEPREFIX/drive_c/Program Files/Zamkownik"
# Windows puts a per-machine shortcut into the common Start menu; Wine 8's
# installer puts it into the user's own.
common_shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zamkownik.lnk"
shortcut() {
  local file
  for file in "$common_shortcut" "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Zamkownik.lnk; do
    [ -f "$file" ] && echo "$file" && return 0
  done
  return 1
}
# Prints the values of the program's uninstall entry.
uninstall_entry() {
  local key values
  for key in $(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | tr -d '\r' | grep '^HKEY'); do
    values=$(wine reg query "$key" | tr -d '\r')
    grep -Eq "DisplayName +REG_SZ +Zamkownik$" <<<"$values" && echo "$values" && return 0
  done
  return 1
}
# The uninstall entry's value NAME, as reg prints it (a DWORD in hexadecimal).
entry_value() { uninstall_entry | awk -v name="$1" '$1 == name { print $3 }'; }
# The installed files' size in KiB, as the installer states it.
installed_kib() { echo $(( ($(cat "$programs"/* | wc -c) + 1023) / 1024 )); }

# The installer refuses a Windows older than 10 1607 before it installs
# anything, and says why (a launch condition; Wine's msiexec /qn logs no
# launch condition's text, so the text is read from the package). It reads
# the system's build number from the registry, where the test sets it for each
# case: Wine 8 reports Windows 7 (build 7601) in a new prefix.
check "the installer's launch condition says that Windows 10 1607 is needed" \
  sh -c 'msiinfo export "$0" LaunchCondition | grep -qF "Zamkownik needs Windows 10 version 1607 or later."' "$package/$name.msi"
build_number_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
build_number=$(wine reg query "$build_number_key" /v CurrentBuildNumber /reg:64 | tr -d '\r' | awk '$1 == "CurrentBuildNumber" { print $3 }')
set_build_number() { wine reg add "$build_number_key" /v CurrentBuildNumber /t REG_SZ /d "$1" /f /reg:64 >/dev/null 2>&1; }
trap 'set_build_number "$build_number"' EXIT
set_build_number 9600  # Windows 8.1
check "msiexec /i refuses Windows 8.1" not wine msiexec /i "$msi" /qn
check "and installs nothing" test ! -e "$programs"
set_build_number 14393  # Windows 10 1607

trap 'set_build_number "$build_number"; wine msiexec /x "$msi" /qn >/dev/null 2>&1' EXIT
check "msiexec /i installs silently on Windows 10 1607" wine msiexec /i "$msi" /qn
set_build_number "$build_number"
trap 'wine msiexec /x "$msi" /qn >/dev/null 2>&1' EXIT
for file in $files; do
  check "installs $file into Program Files" test -f "$programs/$file"
done
check "makes the Start-menu shortcut" shortcut
[ "$(shortcut)" = "$common_shortcut" ] || echo "note: Wine put the shortcut into the user's Start menu"
# The shortcut's icon location is stored in UTF-16.
check "the shortcut shows MAINICON" sh -c 'strings -el "$0" | grep -q "MAINICON.ico$"' "$(shortcut)"
check "makes the uninstall entry" uninstall_entry
check "the uninstall entry offers no Modify" test "$(entry_value NoModify)" = 0x1
# The package's ARPSIZE: Windows Installer writes it as Size, and its own
# estimate as EstimatedSize, which Wine leaves at 0.
check "the uninstall entry states the installed size ($(installed_kib) KiB)" test "$(entry_value Size)" = "$(installed_kib)"
check "the installed README.txt starts with UTF-8's byte-order mark" starts_with_bom "$programs/README.txt"
check "the installed tool runs" \
  test "$(wine "$programs/zamkownik-cli.exe" --version 2>/dev/null | tr -d '\r')" = "zamkownik-cli $version"
# The installed window comes up (waited for as long as its program lives)
# and its program ends with 0 when it is closed.
wine "$programs/Zamkownik.exe" >/dev/null 2>&1 &
window=$!
check "the installed window comes up" /usr/bin/python3 "$x11_window" wait "$title" "$window"
/usr/bin/python3 "$x11_window" close "$title" 2>/dev/null || kill "$window" 2>/dev/null
status=0
wait "$window" || status=$?
check "the installed window closes" test "$status" -eq 0

check "msiexec /x uninstalls silently" wine msiexec /x "$msi" /qn
trap - EXIT
check "takes the programs away" test ! -e "$programs"
check "takes the shortcut away" not shortcut
check "takes the uninstall entry away" not uninstall_entry
[ "$failures" -eq 0 ]
