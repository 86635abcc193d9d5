#!/usr/bin/env bash
# The walkthrough: builds the program and shows it doing its job against the development
# backend, as a person meets it. It signs in, chooses a router, connects, opens the tray
# menu, copies the industrial IP, disconnects, is offered an update, signs out and quits,
# printing each step, saving a picture of every window it meets in
# build/walkthrough/screenshots, and ending with a summary.
#
#   scripts/run.sh            the shipped "Orvane Connect.exe" (stripped and signed) under
#                             Wine in a throw-away prefix, on a virtual display unless DISPLAY
#                             is set; without WebView2 its windows are the native dialogs
#   scripts/run.sh --native   the native build: the same program on the simulated PC, with
#                             every page shown in headless Chromium
#
# Stand-ins play what a test PC lacks: the tunnel tool, which runs the tunnel as a real
# service in Wine's service manager, and the system's network tools
# (tests/tunnel/tool_double_main.cpp); Windows' elevation prompt is Wine's, which grants
# without asking. The demo account is demo@orvane.test / demo123.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=wine
case "${1:-}" in
  "") ;;
  --native) mode=native ;;
  *) echo "usage: $0 [--native]" >&2; exit 2 ;;
esac
scripts/install-deps.sh >/dev/null

work=$root/build/walkthrough
shots=$work/screenshots
mkdir -p "$work"
rm -rf "$shots"
mkdir -p "$shots"
step() { printf '==> %s\n' "$*"; }
started=$SECONDS

backend=
stop_backend() {
  [ -n "$backend" ] && kill "$backend" 2>/dev/null || true
}
start_backend() {  # the development backend on a free loopback port, plain http
  rm -f "$work/server.json"
  python3 tools/devbackend/devbackend.py --http-port 0 --https-port -1 \
    --port-file "$work/server.json" --daemon >/dev/null
  backend=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$work/server.json")
  port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$work/server.json")
  base=http://127.0.0.1:$port
  echo "    $base (demo@orvane.test / demo123; a newer version, 2.3.0, is on offer)"
}

if [ "$mode" = native ]; then
  step "Building the native program's walkthrough (build/native)"
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
    >build/native.configure.log 2>&1 || { cat build/native.configure.log; exit 1; }
  cmake --build build/native -j2 --target orvane_native_walkthrough >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log"; exit 1; }
  step "Starting the development backend (https, with a certificate authority made for the run)"
  server=$work/native-server
  tests/backend/devbackend_fixture.sh start "$server" >/dev/null
  trap 'tests/backend/devbackend_fixture.sh stop "$server" >/dev/null' EXIT
  step "Running the walkthrough: the program on the simulated PC, its pages in headless Chromium"
  status=0
  ORVANE_TEST_SERVER=$server/server.json ORVANE_SCREENSHOTS=$shots \
    build/native/tests/app/orvane_native_walkthrough --gtest_brief=1 || status=$?
  echo "    screenshots (each page at 100 % and 150 %, with a contact sheet): $shots/index.html"
  echo "    (whole run: $((SECONDS - started)) s)"
  exit "$status"
fi

# Wine needs a display from its first process on: a virtual one unless there is one.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

step "Building Orvane Connect.exe, its installer and the walkthrough's driver (build/windows)"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release >build/windows.configure.log 2>&1 ||
  { cat build/windows.configure.log; exit 1; }
cmake --build build/windows -j2 --target orvane_dist orvane_walkthrough orvane_tool_double orvane_recorder \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
bin=$root/build/windows/bin
shipped="$root/build/windows/dist/Orvane Connect.exe"
echo "    $shipped ($(stat -c %s "$shipped") bytes, signed)"

step "Starting the development backend"
cleanup() {
  [ -n "${program_data:-}" ] && wineserver -k >/dev/null 2>&1 || true
  stop_backend
}
trap cleanup EXIT
start_backend

step "Preparing a throw-away Wine prefix in $work/prefix"
source tests/win/program_prefix.sh
prepare_program_prefix "$work/prefix" "$bin" "$shipped" "$base" "$base"
echo "    the program in C:\\Program Files\\Orvane Connect, its settings in $program_data"

step "Running the walkthrough on display $DISPLAY"
status=0
wine "$bin/orvane_walkthrough.exe" 'C:\Program Files\Orvane Connect\Orvane Connect.exe' \
  "Z:${shots//\//\\}" demo@orvane.test demo123 </dev/null 2>"$work/driver.log" || status=$?
cp "$program_data/orvane-connect.log" "$work/orvane-connect.log" 2>/dev/null || true
cp "$WINEPREFIX/drive_c/OrvaneDoubles/runs.txt" "$work/tools-run.txt" 2>/dev/null || true
echo "    screenshots: $shots"
echo "    the program's log: $work/orvane-connect.log; the tools it ran: $work/tools-run.txt"
echo "    (whole run: $((SECONDS - started)) s)"
exit "$status"
