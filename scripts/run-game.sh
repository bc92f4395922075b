#!/usr/bin/env bash
# Starts the built game from its game folder (build/game, or KESTRUNE_GAME_DIR).
# Without a display it runs under an Xvfb of its own, which ends with it:
# Ctrl+C, SIGTERM and a hang-up (the terminal closed) end the game as closing
# its window does (status 0).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "${KESTRUNE_GAME_DIR:-$root/build/game}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./kestrune "$@"
fi

# A display of our own: the server picks a free number itself and tells it
# through -displayfd, so that no other server starting at the same moment can
# take it between a check and the start. The server gets a session of its own,
# so that Ctrl+C in the terminal reaches the game (through the trap below) but
# never the server under it. It never resets: a server that resets when its
# last client leaves refuses whoever connects during the reset, such as the
# game opening its display again just after something looked at the screen.
xvfb="" game="" numberfile="" serverlog=""
cleanup() {
  if [ -n "$game" ] && kill -0 "$game" 2>/dev/null; then kill -KILL "$game" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  if [ -n "$numberfile" ]; then rm -f "$numberfile"; fi
  if [ -n "$serverlog" ]; then rm -f "$serverlog"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
numberfile="$(mktemp)"
serverlog="$(mktemp)"
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numberfile" >"$serverlog" 2>&1 &
xvfb=$!
display=""
for _ in $(seq 1 200); do
  display="$(tr -dc '0-9' <"$numberfile")"
  [ -n "$display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
rm -f "$numberfile"; numberfile=""
if [ -z "$display" ]; then
  echo "No display, and no Xvfb could be started." >&2
  tail -n 20 "$serverlog" >&2 || true
  exit 1
fi
echo "No display: starting kestrune under Xvfb on :$display."

export DISPLAY=":$display" KESTRUNE_NONINTERACTIVE=1
./kestrune "$@" &
game=$!
interrupted=0
trap 'interrupted=1; kill -TERM "$game" 2>/dev/null || true' INT TERM HUP
# A trapped signal ends a wait early: wait again for the game's own end. (A
# wait after the one that took the game's status answers 127.)
status=""
while :; do
  interrupted=0
  code=0
  wait "$game" || code=$?
  if [ -z "$status" ] || [ "$code" -ne 127 ]; then status=$code; fi
  [ "$interrupted" = 1 ] || break
done
game=""
exit "$status"
