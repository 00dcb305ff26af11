#!/usr/bin/env bash
# Renders the widgets' timeline into ./out and, when the Tirelo application has not written a
# snapshot yet, the sample snapshot into ./out/sample, so a newcomer sees both the empty state
# and the widgets with figures.
#   scripts/run-demo.sh BUILD_DIR [render options...]
set -euo pipefail

build=${1:?usage: scripts/run-demo.sh BUILD_DIR [render options...]}
shift
program="$build/src/app/tirelo-widgets"
[ -x "$program" ] || { echo "run-demo: $program is not built" >&2; exit 2; }

# The data folder the widgets read: the user database's home directory, else HOME.
home=$(getent passwd "$(id -u)" | cut -d: -f6 || true)
home=${home:-$HOME}
snapshot="${home%/}/Library/Application Support/Tirelo/widget.json"

"$program" render --request timeline --out out "$@"
echo "Timeline pictures (what the desktop shows now) are in $(pwd)/out"

if [ ! -e "$snapshot" ]; then
  "$program" render --request snapshot --out out/sample "$@"
  echo "No snapshot at $snapshot, so the timeline shows the empty state;"
  echo "the sample snapshot (as in the widget gallery) is in $(pwd)/out/sample"
fi
