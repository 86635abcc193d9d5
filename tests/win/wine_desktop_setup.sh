#!/usr/bin/env bash
# Prepares the test prefix's desktop before the Windows tests that show windows:
#   wine_desktop_setup.sh <screenshot folder>
# Without a window manager (Xvfb), Wine holds every hidden or destroyed window for about two
# seconds unless it manages the windows itself (Managed=N), which also gives dialogs the
# keyboard focus. A DPI left behind by a test that stopped halfway is removed, and so are
# the pictures of an earlier run.
set -euo pipefail
run="$(dirname "$0")/../../scripts/wine-run.sh"
# Output to /dev/null: the Wine session started here outlives this script, and a pipe it
# inherited would keep ctest waiting.
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
"$run" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f </dev/null >/dev/null 2>&1 || true
mkdir -p "$1"
rm -f "$1"/native-*.png
