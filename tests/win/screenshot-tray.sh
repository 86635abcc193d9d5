#!/usr/bin/env bash
# Takes pictures of the tray icon and its open menu under Wine on a virtual display, for a
# person to look at: runs the menu test, which holds the screen while it shows the menu.
# Usage: tests/win/screenshot-tray.sh <build/windows> <output folder>
set -euo pipefail
build=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
export WINEPREFIX="${WINEPREFIX:-$build/../wine-tests}"
export ORVANE_SCREENSHOTS="Z:${out//\//\\}"
"$(dirname "$0")/../../scripts/wine-run.sh" "$build/bin/orvane_win_tests.exe" \
  --gtest_filter='TrayWinTest.TheRealMenuFollowsTitlesStatesAndVisibility' >"$out/test.log" 2>&1 &
test=$!
for _ in $(seq 1 600); do
  for marker in "$out"/*.ready; do
    [ -e "$marker" ] || continue
    import -window root "${marker%.ready}.png"
    rm -f "$marker"
  done
  kill -0 "$test" 2>/dev/null || break
  sleep 0.1
done
wait "$test"
ls "$out"/*.png
