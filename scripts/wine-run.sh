#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix named by WINEPREFIX (default: a prefix
# kept for the tests under ~/.cache). Quiet, and without Wine's Mono and Gecko installers.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-$HOME/.cache/orvane-connect/wine-tests}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX"
exec wine "$@"
