#!/usr/bin/env bash
# Runs a command on an X server of its own with a window manager (openbox):
# desktop fullscreen, for one, is the window manager's to grant. Both are
# stopped when the command ends. With --no-shm the server offers no
# shared-memory images, so windows are shown the way displays without them
# are (through SDL, at the release).
# Usage: with_window_manager.sh [--no-shm] COMMAND [ARG...]
# Exit status 77 (skipped) when Xvfb or openbox is not installed.
set -uo pipefail

server_options=()
if [[ "${1:-}" == "--no-shm" ]]; then
  server_options=(-extension MIT-SHM)
  shift
fi

for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: no test with a window manager"; exit 77; }
done
display_file=$(mktemp)
xvfb_pid=""
wm_pid=""
cleanup() {
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -f "$display_file"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset "${server_options[@]}" 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.05; done
[[ -s "$display_file" ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
openbox >/dev/null 2>&1 &
wm_pid=$!
# The window manager is up once it says what it supports.
for _ in $(seq 100); do xprop -root _NET_SUPPORTED 2>/dev/null | grep -q FULLSCREEN && break; sleep 0.05; done
xprop -root _NET_SUPPORTED 2>/dev/null | grep -q FULLSCREEN || { echo "FAIL: openbox did not start"; exit 1; }
"$@"
