#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine in a throw-away Wine prefix (with a
# virtual display when none is set), then reports what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${ORVANE_UNDER_XVFB:-}" ]; then
  export ORVANE_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

echo "== Building Orvane Connect.exe (mingw-w64, static)"
mkdir -p build
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release >build/windows.configure.log 2>&1
cmake --build build/windows --target orvane_connect >/dev/null
exe="$root/build/windows/bin/Orvane Connect.exe"
echo "   $exe ($(du -h "$exe" | cut -f1))"

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/orvane-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
echo "== Preparing a throw-away Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -w

data=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local)/OrvaneConnect
echo "== Starting Orvane Connect under Wine (display $DISPLAY)"
wine "$exe" &
first=$!
for _ in $(seq 1 100); do [ -f "$data/crash.log" ] && break; sleep 0.2; done
if ! kill -0 "$first" 2>/dev/null; then
  echo "   it did not keep running"
  exit 1
fi
echo "   running; it created its data directory: $data"
ls -l "$data" | sed 's/^/     /'

echo "== Starting a second copy in the same session"
before=$(find "$WINEPREFIX/drive_c/users" | wc -l)
set +e
wine "$exe"
code=$?
set -e
after=$(find "$WINEPREFIX/drive_c/users" | wc -l)
echo "   the second copy ended at once with exit code $code and created $((after - before)) files"

echo "== Stopping the first copy and removing the Wine prefix"
