#!/usr/bin/env bash
# The examples in a real window on the X display named by DISPLAY: each,
# started from a folder without its bitmap, opens its window and ends with
# status 0 on a close request from the window system.
# Usage: examples_close_test.sh SEND-CLOSE-BINARY EXAMPLE-BINARY...
# Exit status 77 (skipped) when DISPLAY is not set.
set -uo pipefail

send_close=$1
shift
title="Vrell Lib"

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
window_test_start

for example in "$@"; do
  name=$(basename "$example")
  (cd "$tmp" && exec timeout -s KILL 30 "$example" >"$tmp/$name.out" 2>"$tmp/$name.err") &
  app_pid=$!
  if [[ -z $(timeout 10 xdotool search --sync --name "^$title\$" 2>/dev/null | head -n1) ]]; then
    fail "$name: no window titled \"$title\" within 10 s"
    cat "$tmp/$name.err"
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    continue
  fi
  sleep 0.3
  "$send_close" "$title" || fail "$name: the close request could not be sent"
  status=""
  for _ in $(seq 50); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  if [[ -z "$status" ]]; then
    fail "$name still runs 5 s after a close request"
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  elif [[ "$status" -ne 0 ]]; then
    fail "$name ended with status $status after a close request"
    cat "$tmp/$name.err"
  else
    echo "$name: ended with status 0 on a close request"
  fi
  app_pid=""
done

finish "examples close test"
