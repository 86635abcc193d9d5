#!/usr/bin/env bash
# The end-to-end test of the real program under Wine:
#   program_e2e.sh <build/windows>
# with ORVANE_TEST_SERVER naming the development backend's server.json (the ctest fixture).
# In a prefix of its own (tests/win/program_prefix.sh), "Orvane Connect.exe" talks https to
# the development backend, whose test authority the ctest fixture put into the host's store.
# The walkthrough's driver uses it as a person would, through its tray icon, its menu and
# the native dialogs: sign in, choose a router, connect, check the tray, copy the industrial
# IP, disconnect, sign out and quit, each step checking what the program did to the PC.
# The pictures go to <build>/screenshots/e2e; on failure the program's log is printed.
set -euo pipefail
build=$1
server=${ORVANE_TEST_SERVER:?run through ctest, whose fixture starts the development backend}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/program-e2e
shots=$build/screenshots/e2e
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"

port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["https"])' "$server")
api=https://127.0.0.1:$port
# latest.json under this panel URL names an old version: no update offer opens meanwhile.
panel=$api/_fault/version=0.0.1

source "$root/tests/win/program_prefix.sh"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
prepare_program_prefix "$work/prefix" "$build/bin" "$build/bin/Orvane Connect.exe" "$api" "$panel"

status=0
wine "$build/bin/orvane_walkthrough.exe" --e2e \
  'C:\Program Files\Orvane Connect\Orvane Connect.exe' "Z:${shots//\//\\}" \
  demo@orvane.test demo123 </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- the program's log"
  cat "$program_data/orvane-connect.log" 2>/dev/null || echo "(none)"
  echo "--- the tools it ran"
  cat "$WINEPREFIX/drive_c/OrvaneDoubles/runs.txt" 2>/dev/null || echo "(none)"
fi
exit "$status"
