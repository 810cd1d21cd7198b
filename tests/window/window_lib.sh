# Shared by the real-window tests (sourced): the start (display, tools,
# scratch folder, clean-up), failure counting, pixel probes, the no-display
# check and the Escape ending.

# window_test_start: exits 77 (skipped) without a display and 1 without the
# tools; makes the scratch folder $tmp. On exit the program whose pid is in
# $app_pid (when set) is killed and $tmp removed.
window_test_start() {
  if [[ -z "${DISPLAY:-}" ]]; then
    echo "DISPLAY is not set: no window test"
    exit 77
  fi
  local tool
  for tool in xdotool import convert timeout; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
  done
  tmp=$(mktemp -d)
  app_pid=""
  trap '[[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Colour of window pixel (x, y) in a screenshot of the window, as #RRGGBB.
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }

# check_no_display WHAT STATUS STDERR-FILE: a program started without a
# display must fail (not be killed) and say why in exactly one line.
check_no_display() {
  local lines
  lines=$(wc -l <"$3")
  if [[ $2 -eq 0 || $2 -eq 137 ]]; then fail "without a display the $1 gave status $2"; fi
  if [[ $lines -ne 1 ]]; then fail "without a display the $1 wrote $lines lines on stderr:"; cat "$3"; fi
  echo "no display: status $2, stderr: $(cat "$3")"
}

# escape_ends WHAT PID STDERR-FILE TITLE: Escape sent to the window titled
# TITLE ends process PID (a child of this shell) with status 0 within 5 s.
escape_ends() {
  local status="" _
  timeout 3 xdotool search --name "^$4\$" windowfocus --sync >/dev/null 2>&1 || true
  xdotool key Escape
  for _ in $(seq 50); do
    if ! kill -0 "$2" 2>/dev/null; then
      wait "$2"
      status=$?
      break
    fi
    sleep 0.1
  done
  if [[ -z "$status" ]]; then
    fail "the $1 still runs 5 s after Escape"
  elif [[ "$status" -ne 0 ]]; then
    fail "the $1 ended with status $status after Escape"
    cat "$3"
  fi
}

# finish NAME: the verdict of the whole script.
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1 passed"
}
