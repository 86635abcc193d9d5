# Sourced by scripts/run.sh and tests/win/program_e2e.sh: a throw-away Wine prefix in which
# the real "Orvane Connect.exe" runs as on a user's PC, with our stand-ins for what a test
# PC lacks.
#
#   prepare_program_prefix <prefix> <build/windows/bin> <program exe> <api url> <panel url>
#
# The program goes to C:\Program Files\Orvane Connect with the tool double
# (tests/tunnel/tool_double_main.cpp) as its wireguard.exe, which registers and runs the
# tunnel service in Wine's service manager, where the program's status queries find it. The
# double also replaces Wine's own sc (which prints nothing for a missing service, where the
# teardown waits for 1060), netsh, timeout, tasklist and find (whose /v and /i Wine lacks),
# and the recorder (tests/win/recorder_main.cpp) plays clip.exe, which Wine lacks (what it
# was given lands in system32\clip.exe.input).
# The program's settings name the two URLs; everything else has its default. Exports
# WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES and ORVANE_DOUBLE_DIR (the doubles' state, which
# is C:\OrvaneDoubles), and sets program_data to the program's data folder on the host.
# The caller ends the prefix's Wine session (wineserver -k) when done.

program_prefix_tools=(sc netsh timeout tasklist find)

prepare_program_prefix() {
  local prefix=$1 bin=$2 program=$3 api=$4 panel=$5
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local tool
  for tool in "${program_prefix_tools[@]}" clip; do WINEDLLOVERRIDES+=";$tool.exe=n"; done
  export ORVANE_DOUBLE_DIR='C:\OrvaneDoubles'
  rm -rf "$WINEPREFIX"
  # Output to /dev/null: Wine's session outlives this command and would hold a pipe open.
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  # Wine manages its windows itself: without a window manager a closed dialog otherwise
  # lingers two seconds, and dialogs get the keyboard focus.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >/dev/null 2>&1
  local drive=$WINEPREFIX/drive_c
  local folder="$drive/Program Files/Orvane Connect"
  mkdir -p "$folder" "$drive/OrvaneDoubles"
  cp "$program" "$folder/Orvane Connect.exe"
  cp "$bin/orvane_tool_double.exe" "$folder/wireguard.exe"
  for tool in "${program_prefix_tools[@]}"; do
    cp "$bin/orvane_tool_double.exe" "$drive/windows/system32/$tool.exe"
  done
  cp "$bin/orvane_recorder.exe" "$drive/windows/system32/clip.exe"
  program_data=$(echo "$drive"/users/*/AppData/Local)/OrvaneConnect
  mkdir -p "$program_data"
  # An address on this computer may be plain http; the update check reads latest.json
  # under the panel URL.
  printf '{\n  "panel_url": "%s",\n  "api_url": "%s"\n}' "$panel" "$api" >"$program_data/config.json"
}
