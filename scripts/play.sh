#!/usr/bin/env bash
# Builds the game and its demo data set, then starts it from its game folder.
# Without a display it runs under Xvfb (stop it with Ctrl+C).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$root/build/game"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting kestrune under Xvfb."
  export KESTRUNE_NONINTERACTIVE=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./kestrune "$@"
fi
exec ./kestrune "$@"
