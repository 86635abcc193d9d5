#!/usr/bin/env bash
# The figures: what the program costs, each against its goal. Writes build/figures.txt and
# the figures section of docs/PERFORMANCE.md (with the date and the machine).
#
#   scripts/bench.sh                    the documented run: 10 idle minutes
#   scripts/bench.sh --idle-seconds 60  a quicker run with a shorter idle window
#
# Benchmarks, not tests: nothing here is part of scripts/test.sh. The programs they use are
# built with everything, so they keep compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
idle=600
while [ $# -gt 0 ]; do
  case $1 in
    --idle-seconds) idle=$2; shift 2 ;;
    *) echo "usage: $0 [--idle-seconds N]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh >/dev/null
# Wine needs a display from its first process on: a virtual one unless there is one.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --idle-seconds "$idle"
fi

work=$root/build/bench-run
mkdir -p "$work"
rows=$work/rows.tsv
: >"$rows"
step() { printf '==> %s\n' "$*"; }
# figure <what> <value> <unit> <goal> [note]: one figure; the goal is an upper bound in the
# figure's unit, or "-" for a figure without one.
figure() {
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "${5:-}" >>"$rows"
  printf '    %s: %s %s\n' "$1" "$2" "$3"
}
json() {  # json <file> <python expression over d>
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"
}

step "Building the shipped program and the probe (build/windows, Release)"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release >build/windows.configure.log 2>&1 ||
  { cat build/windows.configure.log; exit 1; }
cmake --build build/windows -j2 --target orvane_dist orvane_idle_probe orvane_status_pass \
  >"$work/windows.log" 2>&1 ||
  { tail -40 "$work/windows.log"; exit 1; }
step "Building the native benchmarks (build/native, the test build)"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
  >build/native.configure.log 2>&1 || { cat build/native.configure.log; exit 1; }
native_benchmarks=(orvane_page_benchmark orvane_connect_benchmark)
cmake --build build/native -j2 --target "${native_benchmarks[@]}" >"$work/native.log" 2>&1 ||
  { tail -40 "$work/native.log"; exit 1; }

# --- sizes ---
step "Sizes of what we ship"
dist=$root/build/windows/dist
mib() { python3 -c 'import sys; print(f"{int(sys.argv[1]) / 1048576:.2f}")' "$(stat -c %s "$1")"; }
figure 'Orvane Connect.exe, stripped and signed' "$(mib "$dist/Orvane Connect.exe")" MiB 2.5
figure 'OrvaneConnect-Setup.exe (without wireguard.exe and WebView2Loader.dll)' \
  "$(mib "$dist/OrvaneConnect-Setup.exe")" MiB -

# --- the real program, idle, under Wine ---
step "The shipped program idle under Wine: memory, handles and processor time (${idle} s window)"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
backend=
groups=()
cleanup() {
  local prefix group
  for prefix in "$work/prefix" "$work/prefix-old" "$work/prefix-new"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
  [ -n "$backend" ] && kill "$backend" 2>/dev/null || true
  for group in "${groups[@]}"; do remove_group "$group"; done
  groups=()
}
trap cleanup EXIT

# Processor time of a whole Wine session: the program, every process it starts (short-lived
# ones leave /proc before they can be read) and Wine's server, counted by a control group
# that the session starts in. cgroup v1's cpuacct, or v2's cpu.stat; none without root.
make_group() {  # make_group <name>: prints the group's folder, nothing when none can be made
  local v1=/sys/fs/cgroup/cpuacct v2=/sys/fs/cgroup group
  if [ -w "$v1" ] && [ -f "$v1/cpuacct.usage" ]; then
    group=$v1/orvane-bench-$1-$$
  elif [ -w "$v2" ] && [ -f "$v2/cgroup.controllers" ]; then
    group=$v2/orvane-bench-$1-$$
  else
    return 0
  fi
  mkdir -p "$group" 2>/dev/null && echo "$group"
}
group_ns() {  # group_ns <group>: processor time used in it so far, in nanoseconds
  if [ -f "$1/cpuacct.usage" ]; then
    cat "$1/cpuacct.usage"
  else
    echo $(($(sed -n 's/^usage_usec //p' "$1/cpu.stat") * 1000))
  fi
}
remove_group() {  # once its processes have ended
  local tries=0
  while [ -s "$1/cgroup.procs" ] && [ $tries -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
  rmdir "$1" 2>/dev/null || true
}
in_group() {  # in_group <group> <command...>: the command, and all it starts, in the group
  local group=$1
  shift
  if [ -z "$group" ]; then "$@"; return; fi
  sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$group" "$@"
}

# No newer version on offer: after its first check the update checker only sleeps.
python3 tools/devbackend/devbackend.py --http-port 0 --https-port -1 --latest-version 2.2.1 \
  --port-file "$work/server.json" --daemon >/dev/null
backend=$(json "$work/server.json" 'd["pid"]')
base=http://127.0.0.1:$(json "$work/server.json" 'd["http"]')
rm -rf "$WINEPREFIX" "$work/prefix-old" "$work/prefix-new"
# Output to /dev/null: Wine's session outlives this command and would hold a pipe open.
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
wineserver -w
# Two copies for the status passes measured beside the program, each a session of its own.
cp -a "$WINEPREFIX" "$work/prefix-old"
cp -a "$WINEPREFIX" "$work/prefix-new"
program="$WINEPREFIX/drive_c/Program Files/Orvane Connect"
mkdir -p "$program"
cp "$dist/Orvane Connect.exe" "$program/"
data=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local)/OrvaneConnect
mkdir -p "$data"
printf '{\n  "panel_url": "%s",\n  "api_url": "%s"\n}' "$base" "$base" >"$data/config.json"

program_pid() {  # the Linux process of the program in this prefix (not the probe's)
  local pid
  for pid in $(pgrep -f '^C:\\Program Files\\Orvane Connect\\Orvane Connect\.exe'); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
      return
    fi
  done
}
# User and system time in clock ticks: fields 14 and 15 after the name, which is in
# parentheses and may hold blanks ("(Orvane Connect.)").
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# status_pass <old|new>: the benchmark program's passes in their own session, started when the
# program's window begins; writes $work/pass-<way>.ns (the session's processor time over its
# window) and keeps its output in $work/pass-<way>.log.
status_pass() {
  local way=$1 group
  group=$(make_group "pass-$way")
  [ -n "$group" ] && echo "$group" >>"$work/groups"
  : >"$work/pass-$way.log"
  WINEPREFIX=$work/prefix-$way in_group "$group" \
    wine "$root/build/windows/bin/orvane_status_pass.exe" "$way" 20 "$idle" </dev/null 2>&1 |
    while read -r line; do
      line=${line%$'\r'}
      echo "$line" >>"$work/pass-$way.log"
      [ -n "$group" ] || continue
      case $line in
        "window begins") group_ns "$group" >"$work/pass-$way.start" ;;
        "window ends"*) echo $(($(group_ns "$group") - $(cat "$work/pass-$way.start"))) >"$work/pass-$way.ns" ;;
      esac
    done
  WINEPREFIX=$work/prefix-$way wineserver -k >/dev/null 2>&1 || true
}

program_group=$(make_group program)
[ -n "$program_group" ] && groups+=("$program_group")
: >"$work/groups"
rm -f "$work"/cpu.* "$work"/pass-*.ns "$work/session.ns"
probe_log=$work/probe.log
: >"$probe_log"
pass_pids=()
# The session starts in the group: Wine's server is started by its first process.
in_group "$program_group" wine "$root/build/windows/bin/orvane_idle_probe.exe" \
  'C:\Program Files\Orvane Connect\Orvane Connect.exe' "$idle" </dev/null 2>>"$probe_log" |
  while read -r line; do
    line=${line%$'\r'}
    echo "$line" >>"$probe_log"
    case $line in
      "window begins")
        pid=$(program_pid)
        echo "$pid $(cpu_ticks "$pid")" >"$work/cpu.start"
        [ -n "$program_group" ] && group_ns "$program_group" >"$work/session.start"
        status_pass old &
        status_pass new &
        ;;
      "window ends"*)
        read -r pid start <"$work/cpu.start"
        echo $(($(cpu_ticks "$pid") - start)) >"$work/cpu.ticks"
        [ -n "$program_group" ] && echo $(($(group_ns "$program_group") - $(cat "$work/session.start"))) >"$work/session.ns"
        wait
        ;;
    esac
  done || echo "    the probe reported a problem: $(grep -v '=' "$probe_log" | grep -v window)"
while read -r group; do groups+=("$group"); done <"$work/groups"
value() {  # value <moment> <key>: a figure the probe reported
  sed -n "s/^$1 .*$2=\([0-9.]*\).*/\1/p" "$probe_log" | head -1
}
if ! grep -q '^after-page ' "$probe_log"; then
  echo "    the probe did not finish: $(cat "$probe_log")"
fi
mb() {  # nothing for a figure the probe did not report
  if [ -n "${1:-}" ]; then python3 -c 'import sys; print(f"{int(sys.argv[1]) / 1048576:.1f}")' "$1"; fi
}
figure 'private memory, idle before the first window' "$(mb "$(value before-page private_bytes)")" MiB 15
figure 'handles, idle before the first window' "$(value before-page handles)" handles -
figure 'private memory, idle after a window was shown and closed' \
  "$(mb "$(value after-page private_bytes)")" MiB 15 'the about box, a native dialog'
figure 'handles, idle after a window was shown and closed' "$(value after-page handles)" handles -
wall_ms=$(value 'window ends' wall_ms)
hz=$(getconf CLK_TCK)
percent() {  # percent <processor ms> <wall ms>; nothing when either is missing
  if [ -n "${1:-}" ] && [ -n "${2:-}" ]; then
    python3 -c 'import sys; print(f"{float(sys.argv[1]) * 100 / float(sys.argv[2]):.3f}")' "$1" "$2"
  fi
}
ns_to_ms() { if [ -s "$1" ]; then echo $(($(cat "$1") / 1000000)); fi; }
figure "processor time over ${idle} idle seconds: the program, all it started and Wine's server" \
  "$(percent "$(ns_to_ms "$work/session.ns")" "$wall_ms")" '% of one core' 0.05 \
  'its whole Wine session, counted by a control group'
figure "processor time over ${idle} idle seconds: the program's own process" \
  "$(percent "$([ -s "$work/cpu.ticks" ] && echo $(($(cat "$work/cpu.ticks") * 1000 / hz)))" "$wall_ms")" \
  '% of one core' - 'user and system time of its Linux process'
pass_wall() { sed -n 's/^window ends .*wall_ms=\([0-9]*\).*/\1/p' "$work/pass-$1.log" | head -1; }
old_pass=$(percent "$(ns_to_ms "$work/pass-old.ns")" "$(pass_wall old)")
new_pass=$(percent "$(ns_to_ms "$work/pass-new.ns")" "$(pass_wall new)")
figure "a status pass every 5 s, the old way (sc.exe query), its Wine session" "$old_pass" \
  '% of one core' - 'a program that only makes the passes'
figure "a status pass every 5 s, the new way (the service manager), its Wine session" "$new_pass" \
  '% of one core' - 'the same program'
ratio=
if [ -n "$old_pass" ] && [ -n "$new_pass" ]; then
  ratio=$(python3 -c 'import sys; print(f"{float(sys.argv[1]) / max(float(sys.argv[2]), 1e-9):.0f}")' "$old_pass" "$new_pass")
fi
figure "the old status pass against the new" "$ratio" 'times the processor time' - \
  'measured at the same time as the program'
cleanup
backend=

# --- pages in the Chromium host ---
step "Pages in the Chromium host"
build/native/tests/screens/orvane_page_benchmark --benchmark_out="$work/pages.json" \
  --benchmark_out_format=json >"$work/pages.log" 2>&1 || { cat "$work/pages.log"; exit 1; }
page_ms() { json "$work/pages.json" "f'{[b for b in d[\"benchmarks\"] if b[\"name\"].startswith(\"$1\")][0][\"real_time\"]:.1f}'"; }
figure 'page request to page shown, first page (starts the browser)' "$(page_ms FirstPageShown)" ms -
figure 'page request to page shown (mean of 30)' "$(page_ms PageShown)" ms 150
figure 'an empty page, the same way (mean of 30)' "$(page_ms EmptyPageShown)" ms - \
  'the floor that the host and the browser set on this machine'
figure 'binding call to its handler (mean of 200)' "$(page_ms BindingToHandler)" ms 150

# --- the connect flow ---
step "The connect flow on the simulated PC, its waits on the fake clock"
# The simulated PC's stepped clock outlives the program on purpose (tasks may still sleep in
# it): not a leak to report here.
ASAN_OPTIONS=detect_leaks=0 build/native/tests/app/orvane_connect_benchmark \
  --benchmark_out="$work/connect.json" --benchmark_out_format=json >"$work/connect.log" 2>&1 ||
  { cat "$work/connect.log"; exit 1; }
connect_ms=$(json "$work/connect.json" '"%.1f" % d["benchmarks"][0]["real_time"]')
waits_s=$(json "$work/connect.json" '"%.1f" % d["benchmarks"][0]["fixed_waits_s"]')
figure "the connect flow's own time on top of its fixed waits (mean of 50)" "$connect_ms" ms 50 \
  "its waits: $waits_s s of simulated time, without pages"

# --- the report ---
step "Writing build/figures.txt and docs/PERFORMANCE.md"
# The load tells how busy the machine was: the figures of a shared machine are higher.
machine="$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $(wine --version)"
python3 - "$rows" "$root/build/figures.txt" "$root/docs/PERFORMANCE.md" "$machine" "$idle" <<'EOF'
import datetime, sys
rows_file, text_file, doc_file, machine, idle = sys.argv[1:]
rows = [line.rstrip("\n").split("\t") for line in open(rows_file, encoding="utf-8") if line.strip()]
date = datetime.date.today().isoformat()

def verdict(value, goal):
    if goal == "-":
        return ""
    try:
        return "within" if float(value) <= float(goal) else "OVER"
    except ValueError:
        return "not measured"


def shown(value, unit):
    return f"{value} {unit}" if value else "not measured"

lines = [f"Figures of {date} on {machine}; idle window {idle} s", ""]
for what, value, unit, goal, note in rows:
    goal_text = "" if goal == "-" else f"  (goal <= {goal} {unit}: {verdict(value, goal)})"
    lines.append(f"{what}: {shown(value, unit)}{goal_text}" + (f"  [{note}]" if note else ""))
open(text_file, "w", encoding="utf-8").write("\n".join(lines) + "\n")

table = [f"Measured on {date}: {machine}. Idle window: {idle} s.", "",
         "| Figure | Measured | Goal | |", "|---|---|---|---|"]
for what, value, unit, goal, note in rows:
    name = what + (f" ({note})" if note else "")
    goal_text = "—" if goal == "-" else f"≤ {goal} {unit}"
    table.append(f"| {name} | {shown(value, unit)} | {goal_text} | {verdict(value, goal)} |")
begin, end = "<!-- figures begin -->", "<!-- figures end -->"
doc = open(doc_file, encoding="utf-8").read()
head, rest = doc.split(begin, 1)
tail = rest.split(end, 1)[1]
open(doc_file, "w", encoding="utf-8").write(head + begin + "\n" + "\n".join(table) + "\n" + end + tail)
print(open(text_file, encoding="utf-8").read())
EOF
