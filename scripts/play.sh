#!/usr/bin/env bash
# Builds the game, its data tools and its demo data set (not the tests), then
# starts it from its game folder. Without a display it runs under an Xvfb of
# its own; Ctrl+C ends it as closing its window does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# The build folder and its settings are those of scripts/test.sh, so that
# neither rebuilds what the other built.
source "$root/scripts/settings.sh"
"$root/scripts/build.sh" build "${plain[@]}" -- "${game_targets[@]}"
exec "$root/scripts/run-game.sh" "$@"
