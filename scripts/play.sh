#!/usr/bin/env bash
# Builds the game and its demo data set, then starts it from its game folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$root/build/game"
if [ -x ./kestrune ]; then
  exec ./kestrune "$@"
fi
echo "Built the engine libraries, the data tools and the demo data set in build/game/Data_full_Win32."
echo "The program itself (window, world and frame loop) does not exist yet, so nothing can be started."
