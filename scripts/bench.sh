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
native_benchmarks=(orvane_page_benchmark orvane_connect_benchmark orvane_status_benchmark)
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
sessions=(program none old new)  # the program, and orvane_status_pass.exe's three ways
backend=
cleanup() {
  local name
  for name in "${sessions[@]}"; do
    WINEPREFIX=$(prefix_of "$name") wineserver -k >/dev/null 2>&1 || true
  done
  [ -n "$backend" ] && kill "$backend" 2>/dev/null || true
  for name in "${sessions[@]}"; do
    [ -s "$work/$name.group" ] && remove_group "$(cat "$work/$name.group")"
    rm -f "$work/$name.group"
  done
}
trap cleanup EXIT
prefix_of() { if [ "$1" = program ]; then echo "$work/prefix"; else echo "$work/prefix-$1"; fi; }

# Processor time of a whole Wine session: the program, every process it starts (short-lived
# ones leave /proc before they can be read), Wine's server and its own processes, counted by
# a control group that the session starts in: cgroup v1's cpuacct, or v2's cpu.stat (root
# only). An idle session beside it (a program that only sleeps) shows what Wine costs by
# itself, and each live process's share tells where the rest goes.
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
# snapshot <name> <moment>: the group's total, then "<pid> <clock ticks> <program>" for each
# of its processes (user and system time: fields 14 and 15 after the name, which is in
# parentheses and may hold blanks).
snapshot() {
  local group pid ticks name
  group=$(cat "$work/$1.group" 2>/dev/null)
  [ -n "$group" ] || return 0
  {
    echo "total $(group_ns "$group")"
    for pid in $(cat "$group/cgroup.procs"); do
      ticks=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 }')
      name=$({ tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | head -1 | sed 's/.*[\\/]//')
      [ -n "$ticks" ] && echo "$pid $ticks ${name:-(ending)}"
    done
  } >"$work/$1.$2"
}
# session <name> <command...>: runs the command in a session and group of its own, taking a
# snapshot at its "window begins" and "window ends" lines; its output goes to <name>.log.
# The program's session also starts the other three when its window begins.
session() {
  local name=$1 line group
  shift
  group=$(make_group "$name")
  echo "$group" >"$work/$name.group"
  : >"$work/$name.log"
  WINEPREFIX=$(prefix_of "$name") in_group "$group" "$@" </dev/null 2>>"$work/$name.log" |
    while read -r line; do
      line=${line%$'\r'}
      echo "$line" >>"$work/$name.log"
      case $line in
        "window begins")
          snapshot "$name" begin
          if [ "$name" = program ]; then
            for other in none old new; do
              session "$other" wine "$root/build/windows/bin/orvane_status_pass.exe" "$other" 20 "$idle" &
            done
          fi
          ;;
        "window ends"*)
          snapshot "$name" end
          [ "$name" = program ] && wait
          ;;
      esac
    done
  WINEPREFIX=$(prefix_of "$name") wineserver -k >/dev/null 2>&1 || true
}

# No newer version on offer: after its first check the update checker only sleeps.
python3 tools/devbackend/devbackend.py --http-port 0 --https-port -1 --latest-version 2.2.1 \
  --port-file "$work/server.json" --daemon >/dev/null
backend=$(json "$work/server.json" 'd["pid"]')
base=http://127.0.0.1:$(json "$work/server.json" 'd["http"]')
for name in "${sessions[@]}"; do rm -rf "$(prefix_of "$name")" "$work/$name".*; done
# Output to /dev/null: Wine's session outlives this command and would hold a pipe open.
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
wineserver -w
# The same fresh prefix for the status passes, a copy each (no tunnel installed).
for name in none old new; do cp -a "$WINEPREFIX" "$(prefix_of "$name")"; done
program="$WINEPREFIX/drive_c/Program Files/Orvane Connect"
mkdir -p "$program"
cp "$dist/Orvane Connect.exe" "$program/"
data=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local)/OrvaneConnect
mkdir -p "$data"
printf '{\n  "panel_url": "%s",\n  "api_url": "%s"\n}' "$base" "$base" >"$data/config.json"

# The session starts in its group: Wine's server is started by its first process.
session program wine "$root/build/windows/bin/orvane_idle_probe.exe" \
  'C:\Program Files\Orvane Connect\Orvane Connect.exe' "$idle" ||
  echo "    the probe reported a problem: $(grep -v '=' "$work/program.log" | grep -v window)"
probe_log=$work/program.log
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

# share <name> [<baseline>] [<process>]: percent of one core over the session's window: the
# whole session, less the baseline session when given, or one process of it; then, after a
# tab, where it went. Nothing when the snapshots are missing.
share() {
  python3 - "$work" "$(getconf CLK_TCK)" "$@" <<'PY'
import re, sys
work, hz, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
baseline = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None
process = sys.argv[5] if len(sys.argv) > 5 else None

def read(name):
    try:
        snaps = {}
        for moment in ("begin", "end"):
            lines = open(f"{work}/{name}.{moment}").read().split("\n")
            total = int(lines[0].split()[1])
            procs = {}
            for line in lines[1:]:
                if line.strip():
                    pid, ticks, prog = line.split(" ", 2)
                    procs[pid] = (int(ticks), prog)
            snaps[moment] = (total, procs)
        wall = int(re.search(r"wall_ms=(\d+)", open(f"{work}/{name}.log").read()).group(1))
    except (OSError, ValueError, IndexError, AttributeError):
        return None
    (t0, p0), (t1, p1) = snaps["begin"], snaps["end"]
    parts = {}
    for pid, (ticks, prog) in p1.items():  # a process begun within the window counts whole
        ticks -= p0[pid][0] if pid in p0 else 0
        parts[prog] = parts.get(prog, 0) + ticks * 1000 / hz
    total = (t1 - t0) / 1e6
    parts["processes that ended meanwhile"] = max(0.0, total - sum(parts.values()))
    percent = lambda ms: ms * 100 / wall
    return percent(total), {k: percent(v) for k, v in parts.items()}

session = read(name)
if session is None:
    sys.exit(0)
total, parts = session
if process:
    print(f"{parts.get(process, 0):.3f}")
    sys.exit(0)
if baseline:
    base = read(baseline)
    if base is None:
        sys.exit(0)
    total -= base[0]
    for k, v in base[1].items():
        parts[k] = parts.get(k, 0) - v
shown = sorted((k for k in parts if abs(parts[k]) >= 0.0005), key=lambda k: -abs(parts[k]))
print(f"{total:.3f}\t" + ", ".join(f"{k} {parts[k]:+.3f}" for k in shown))
PY
}
column() { cut -f"$1" <<<"$2"; }
program_whole=$(share program)
program_share=$(share program none)
idle_whole=$(share none)
figure "processor time over ${idle} idle seconds: the program's share of its Wine session" \
  "$(column 1 "$program_share")" '% of one core' 0.05 \
  "its whole session less an idle Wine session beside it, by process: $(column 2 "$program_share")"
figure "processor time over ${idle} idle seconds: the program's whole Wine session" \
  "$(column 1 "$program_whole")" '% of one core' - \
  "the program, all it started, Wine's server and its own processes (a control group): $(column 2 "$program_whole")"
figure "processor time over ${idle} idle seconds: an idle Wine session" "$(column 1 "$idle_whole")" \
  '% of one core' - "a program that only sleeps, measured at the same time: $(column 2 "$idle_whole")"
figure "processor time over ${idle} idle seconds: the program's own process" \
  "$(share program '' 'Orvane Connect.exe')" '% of one core' - 'user and system time of its Linux process'
old_pass=$(share old none)
new_pass=$(share new none)
figure "a status pass every 5 s, the old way (sc.exe query), beyond an idle Wine session" \
  "$(column 1 "$old_pass")" '% of one core' - "$(column 2 "$old_pass")"
figure "a status pass every 5 s, the new way (the service manager), beyond an idle Wine session" \
  "$(column 1 "$new_pass")" '% of one core' - "$(column 2 "$new_pass")"
ratio=
if [ -n "$old_pass" ] && [ -n "$new_pass" ]; then
  ratio=$(python3 -c 'import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f"{a / b:.0f}" if b > 0 else "")' \
    "$(column 1 "$old_pass")" "$(column 1 "$new_pass")")
fi
figure "the old status pass against the new" "$ratio" times - 'the processor time of each beyond an idle Wine session'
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

# --- the status pass on the simulated PC ---
step "The status pass over one simulated hour of idle, counted"
ASAN_OPTIONS=detect_leaks=0 build/native/tests/app/orvane_status_benchmark "$work/status.txt" \
  >"$work/status.log" 2>&1 || echo "    over budget: $(grep -A9 'over budget' "$work/status.log")"
status_value() {  # status_value <scenario> <label>: the number after the label in its section
  sed -n "/^$1/,/^\$/p" "$work/status.txt" | sed -n "s/^  $2: \([0-9.]*\).*/\1/p" | head -1
}
figure 'processes started in an idle hour, disconnected' \
  "$(status_value 'disconnected' 'processes started in the hour')" processes 0
figure 'processes started in an idle hour, connected' \
  "$(status_value 'connected' 'processes started in the hour')" processes 0
figure 'files read per status pass, disconnected' \
  "$(status_value 'disconnected' 'files read per pass')" files 0 \
  "the update checker's one read in the hour included"
figure 'files read per status pass, connected' "$(status_value 'connected' 'files read per pass')" \
  files 2 "the two reads of the settings; the update checker's one read in the hour included"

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
