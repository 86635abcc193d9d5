#!/usr/bin/env bash
# installer_test.sh <windows build dir>: the shipped installer under Wine, as users meet it.
# Runs under a display (the test run gives it Xvfb). Each check prints what it found.
set -uo pipefail
build=$(cd "$1" && pwd)
dist=$build/dist
setup=$dist/OrvaneConnect-Setup.exe
work=$build/installer-test
failures=0

check() {  # check <what> <command...>: passes when the command succeeds
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}
wait_for() {  # wait_for <seconds> <command...>: true once the command succeeds in time
  local limit=$(($1 * 5))
  shift
  for _ in $(seq "$limit"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko installers, and no Linux menu entries for our Start-menu link.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i >/dev/null 2>&1
wineserver -w
trap 'wineserver -k >/dev/null 2>&1' EXIT

drive=$WINEPREFIX/drive_c
program="$drive/Program Files/Orvane Connect"
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvane Connect.lnk"
user_data=$(echo "$drive"/users/*/AppData/Local)/OrvaneConnect
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvaneConnect'
win_program='C:\Program Files\Orvane Connect'

reg_value() {  # reg_value <key> <name>: the value's data as reg prints it
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '
    index($0, n) { sub(/^ *[^ ].*REG_[A-Z_]+ +/, ""); print; found=1 } END { exit !found }'
}
running_copies() {  # the Linux process ids of the installed program in this Wine prefix
  local pid
  for pid in $(pgrep -f 'Orvane Connect\\Orvane Connect\.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done | sort
}
has_copy() { [ -n "$(running_copies)" ]; }
# A copy that did not run before the update.
has_new_copy() { [ -n "$(comm -13 <(echo "$before") <(running_copies))" ]; }
install_silently() {
  wine "$setup" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART
}
plain_folder() { [ -d "$1" ] && [ ! -L "$1" ]; }
# Wine keeps a folder's access list as its Unix mode: what Everyone may do is in the last digit.
everyone_locked_out() { plain_folder "$1" && [ "$(stat -c %a "$1" | tail -c 2)" = 0 ]; }
# Another program's folder that a user points a link at, and what it holds.
other_program="$drive/Program Files/Other App"
make_other_program() {  # make_other_program <folder>: files of the names we clean, and more
  mkdir -p "$1"
  for name in config.json orvane.conf crash.log orvane-connect.log dados.db; do
    echo "$name de outro programa" >"$1/$name"
  done
}
contents() { (cd "$1" && find . -type f -exec md5sum {} + | sort); }

echo "== signatures of what we ship"
ca=$build/signing/ca.pem
for file in "$dist/Orvane Connect.exe" "$setup"; do
  check "$(basename "$file") carries a valid signature" \
    osslsigncode verify -CAfile "$ca" -in "$file"
done

echo "== the shipped program's own resources, read back through Windows"
shipped="$dist/Orvane Connect.exe"
stripped() { x86_64-w64-mingw32-nm "$shipped" 2>&1 | grep -q 'no symbols'; }
check "the shipped program is stripped" stripped
# The version shown in its properties and the manifest (common controls 6, per-monitor DPI,
# asInvoker), from the stripped and signed file itself.
check "the shipped program keeps its version resource and manifest" \
  env ORVANE_PRODUCT_EXE="Z:${shipped//\//\\}" wine "$build/bin/orvane_win_tests.exe" \
  --gtest_filter='ProductResources.*'

echo "== silent install into a fresh Wine prefix"
# A user made the machine-wide settings folder first, open to everyone.
mkdir -p "$drive/ProgramData/OrvaneConnect"
chmod 777 "$drive/ProgramData/OrvaneConnect"
install_silently
check "the installer ends with exit code 0" test $? -eq 0
check "the program is in C:\\Program Files\\Orvane Connect" \
  cmp "$program/Orvane Connect.exe" "$dist/Orvane Connect.exe"
check "the uninstaller is installed and signed" \
  osslsigncode verify -CAfile "$ca" -in "$program/Uninstall.exe"
check "the Start-menu entry exists for every user" test -f "$link"
check "the program starts at logon for every user" \
  test "$(reg_value "$run_key" "Orvane Connect")" = "\"$win_program\\Orvane Connect.exe\""
check "Apps & features shows the name" test "$(reg_value "$uninstall_key" DisplayName)" = "Orvane Connect"
check "Apps & features shows the version" test "$(reg_value "$uninstall_key" DisplayVersion)" = "2.2.1"
check "Apps & features shows the publisher" test "$(reg_value "$uninstall_key" Publisher)" = "Orvane"
check "Apps & features knows the uninstaller" \
  test "$(reg_value "$uninstall_key" UninstallString)" = "\"$win_program\\Uninstall.exe\""
check "a silent install starts the program for the user" wait_for 15 has_copy
check "the machine-wide settings folder a user made first is taken over: Everyone is out" \
  everyone_locked_out "$drive/ProgramData/OrvaneConnect"
check "the shared folder of the tunnels' configurations is made" \
  plain_folder "$drive/ProgramData/WireGuard"

echo "== silent update over a running copy"
wait_for 15 has_copy
before=$(running_copies)
# The installer gives the file the shipped file's time (to 2 s): an older time must go.
touch -d '2020-01-01' "$program/Orvane Connect.exe"
install_silently
check "the update ends with exit code 0" test $? -eq 0
check "the program file was replaced" \
  test $(($(stat -c %Y "$dist/Orvane Connect.exe") - $(stat -c %Y "$program/Orvane Connect.exe"))) -le 2
still=$(comm -12 <(echo "$before") <(running_copies))
check "the running copy has ended" test -z "$still"
check "the new copy has started" wait_for 15 has_new_copy

echo "== uninstall: nothing of the program or the tunnel stays"
cp "$build/bin/orvane_wireguard_recorder.exe" "$program/wireguard.exe"
# Two users' configurations, each in the user's own folder of the shared one.
configs="$drive/ProgramData/WireGuard"
mkdir -p "$configs/S-1-5-21-1-2-3-1001" "$configs/S-1-5-21-1-2-3-1002" \
  "$drive/ProgramData/OrvaneConnect" "$user_data"
echo "[Interface]" >"$configs/S-1-5-21-1-2-3-1001/orvane.conf"
echo "[Interface]" >"$configs/S-1-5-21-1-2-3-1002/orvane.conf"
# And where versions before the per-user folders kept it.
echo "[Interface]" >"$configs/orvane.conf"
echo "{}" >"$drive/ProgramData/OrvaneConnect/config.json"
echo "{}" >"$user_data/config.json"
uninstall() {
  # "_?=" (last, unquoted) keeps the uninstaller in place, so the call returns when it has
  # finished; a batch line passes the folder's blank to it as written.
  printf '@"%s\\Uninstall.exe" /S _?=%s\r\n' "$win_program" "$win_program" \
    >"$drive/uninstall.bat"
  wine cmd /c 'C:\uninstall.bat'
}
uninstall
check "the uninstaller ends with exit code 0" test $? -eq 0
check "WireGuard was asked to remove the tunnel service" \
  grep -qx "/uninstalltunnelservice orvane" "$drive/ProgramData/OrvaneTest/wireguard-calls.txt"
check "every user's tunnel configuration (private key) is gone" test ! -e "$configs"
check "no running copy is left" test -z "$(running_copies)"
check "the program's files are gone" test ! -e "$program/Orvane Connect.exe" -a ! -e "$program/wireguard.exe"
check "the Start-menu entry is gone" test ! -e "$link"
check "the registry can be read (so the checks below mean something)" \
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion'
check "the logon start is gone" bash -c "! wine reg query '$run_key' /v 'Orvane Connect'"
check "the Apps & features entry is gone" bash -c "! wine reg query '$uninstall_key'"
check "the machine-wide data folder is gone" test ! -e "$drive/ProgramData/OrvaneConnect"
check "the user's own data stays unless asked" test -f "$user_data/config.json"

echo "== uninstall as Apps & features runs it, asked to remove the user's data too"
install_silently
check "a new install makes the machine-wide settings folder, Everyone out" \
  everyone_locked_out "$drive/ProgramData/OrvaneConnect"
# Without "_?=" the uninstaller copies itself away, returns at once and removes its folder.
wine "$program/Uninstall.exe" /S /PURGE
check "the program folder is gone, uninstaller included" wait_for 20 test ! -e "$program"
check "/PURGE removes the user's settings and log" wait_for 10 test ! -e "$user_data"

echo "== links a user planted in the folders the installer and the uninstaller touch"
# The uninstaller runs elevated: whatever it removes through a link is lost to another program.
for n in 0 1 2 3; do make_other_program "$other_program $n"; done
rm -rf "$drive/ProgramData/OrvaneConnect" "$configs" "$user_data"
ln -s "$other_program 0" "$drive/ProgramData/OrvaneConnect"
install_silently
check "the installer leaves a link in place of the settings folder as it is" \
  test "$(readlink "$drive/ProgramData/OrvaneConnect")" = "$other_program 0"
check "... and the permissions of its target too" test "$(stat -c %a "$other_program 0")" = 755
mkdir -p "$configs/S-1-5-21-1-2-3-1001" "$configs/Cópia" "$user_data"
echo "[Interface]" >"$configs/S-1-5-21-1-2-3-1001/orvane.conf"
ln -s "$other_program 1" "$configs/S-1-5-21-1-2-3-1001/x"
ln -s "$other_program 2" "$configs/S-1-5-21-1-2-3-1003"  # a link named as a user's folder
echo "[Interface]" >"$configs/Cópia/orvane.conf"         # not named as a user: not ours
echo "{}" >"$user_data/config.json"
ln -s "$other_program 3" "$user_data/x"
for n in 0 1 2 3; do contents "$other_program $n" >"$work/before-$n.txt"; done
printf '@"%s\\Uninstall.exe" /S /PURGE _?=%s\r\n' "$win_program" "$win_program" \
  >"$drive/uninstall.bat"
wine cmd /c 'C:\uninstall.bat'
for n in 0 1 2 3; do
  check "the target of link $n keeps all its files" \
    cmp -s "$work/before-$n.txt" <(contents "$other_program $n")
done
check "a user's configuration beside a planted link is gone" \
  test ! -e "$configs/S-1-5-21-1-2-3-1001/orvane.conf"
check "a folder not named as a user is left alone" test -f "$configs/Cópia/orvane.conf"
check "the user's settings beside a planted link are gone" test ! -e "$user_data/config.json"

echo "installer: $failures failed"
[ "$failures" -eq 0 ]
