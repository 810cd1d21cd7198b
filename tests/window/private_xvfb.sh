#!/usr/bin/env bash
# private_xvfb.sh COMMAND [ARG...]: runs the command on an X server of its
# own, started here and stopped after it, so that no key another test left
# held on a shared server reaches it. Fails when Xvfb cannot start.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed"; exit 1; }
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
[[ -s "$display_file" ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
"$@"
