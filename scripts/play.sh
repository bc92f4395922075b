#!/usr/bin/env bash
# Builds the game, its data tools and its demo data set (not the tests), then
# starts it from its game folder. Without a display it runs under an Xvfb of
# its own; Ctrl+C ends it as closing its window does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- kestrune vask-pak vask-params demo_data
exec "$root/scripts/run-game.sh" "$@"
