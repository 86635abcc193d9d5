#!/usr/bin/env bash
# The development backend for one test run, as a ctest fixture.
#   start <dir> [--host-trust]   makes a test certificate authority, starts tools/devbackend on
#                                free loopback ports and writes <dir>/server.json; with
#                                --host-trust it also adds the authority to the host's store
#                                (WinHTTP under Wine trusts only the roots Wine reads there)
#   stop <dir>                   stops that server and takes the authority out of the store
set -euo pipefail
command=$1
dir=$2
option=${3:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
# One anchor per build directory, so parallel runs elsewhere keep theirs.
anchor=/usr/local/share/ca-certificates/orvane-connect-test-$(echo -n "$dir" | md5sum | cut -c1-12).crt

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

stop() {
  if [ -f "$dir/server.json" ]; then
    pid=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$dir/server.json")
    kill "$pid" 2>/dev/null || true
    rm -f "$dir/server.json"
  fi
  if [ -f "$anchor" ]; then
    as_root rm -f "$anchor"
    as_root update-ca-certificates >/dev/null
  fi
}

case $command in
  start)
    stop
    rm -rf "$dir/certs"
    mkdir -p "$dir"
    # --daemon returns once the server listens and server.json is written.
    python3 "$root/tools/devbackend/devbackend.py" --http-port 0 --https-port 0 \
      --untrusted-port 0 --alt-ports --slow-handshake-port 0 --cert-dir "$dir/certs" --port-file "$dir/server.json" --daemon
    if [ "$option" = "--host-trust" ]; then
      as_root cp "$dir/certs/ca.pem" "$anchor"
      as_root update-ca-certificates >/dev/null
    fi
    cat "$dir/server.json"
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop <dir> [--host-trust]" >&2; exit 2 ;;
esac
