#!/usr/bin/env bash
# The sketch example in a real window, read back from the X server: its
# title; a drag draws a line; Right held for half a second moves the ball at
# its steady speed; typed text shows; F2 saves a PNG screenshot of the frame
# in the working folder; Escape ends it with status 0.
# Usage: sketch_window_test.sh SKETCH-BINARY (run on an X server of its own:
# private_xvfb.sh). Exit status 77 (skipped) when DISPLAY is not set.
set -uo pipefail

sketch=$1
title='Vrell sketch: draw, type, move the ball'

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
window_test_start
export LC_ALL=C.UTF-8

(cd "$tmp" && exec timeout -s KILL 60 "$sketch" >"$tmp/sketch.out" 2>"$tmp/sketch.err") &
app_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Vrell sketch' 2>/dev/null | head -n1)
if [[ -z "$window" ]]; then
  fail "no window within 10 s"
  cat "$tmp/sketch.err"
  exit 1
fi
name=$(xdotool getwindowname "$window")
[[ "$name" == "$title" ]] || fail "the window is titled \"$name\", not \"$title\""
xdotool windowfocus --sync "$window"
sleep 0.3

# A drag from (100, 100) to (300, 100), in steps as a hand would.
xdotool mousemove --window "$window" 100 100 mousedown 1
for x in 150 200 250 300; do xdotool mousemove --window "$window" "$x" 100; sleep 0.05; done
xdotool mouseup 1
# The ball starts with its top-left corner at (320, 240), 40 pixels square.
xdotool keydown Right
sleep 0.5
xdotool keyup Right
xdotool type --delay 30 'hi'
sleep 0.3
xdotool key F2
for _ in $(seq 50); do [[ -s "$tmp/sketch-screenshot.png" ]] && break; sleep 0.1; done
sleep 0.3
import -window "$window" "$tmp/shown.png"

paper="#F4F0E6"
ink="#203060"
for png in shown sketch-screenshot; do
  file="$tmp/$png.png"
  [[ -s "$file" ]] || { fail "no $png.png"; continue; }
  size=$(identify -format '%wx%h' "$file")
  [[ "$size" == 640x480 ]] || fail "$png.png is $size, not 640x480"
  line=$(pixel "$file" 200 100)
  [[ "${line^^}" == "$ink" ]] || fail "$png: the dragged line at (200, 100) is $line, not $ink"
  start=$(pixel "$file" 340 260)
  [[ "${start^^}" == "$paper" ]] || fail "$png: the ball's starting place (340, 260) shows $start, not the paper"
  # The ball's left edge on its middle row, after 0.5 s at 240 pixels a second.
  left=$(convert "$file" -crop 280x1+360+260 -depth 8 txt:- | awk -v paper="$paper" '
    NR > 1 && toupper(substr($3, 1, 7)) != paper { split($1, at, ","); print at[1] + 360; exit }')
  if [[ -z "$left" ]]; then
    fail "$png: no ball right of its start on row 260"
  elif (( left < 410 || left > 500 )); then
    fail "$png: the ball's left edge is at $left, not about 440 (moved $((left - 320)) pixels in 0.5 s)"
  else
    echo "$png: ball moved $((left - 320)) pixels in 0.5 s, line drawn"
  fi
done
# The typed line "> hi_" at (8, 460): ink of the text colour where "> " ends.
text_pixels=$(convert "$tmp/shown.png" -crop 24x8+24+460 -depth 8 txt:- | grep -ci '#000000' || true)
(( text_pixels > 4 )) || fail "no typed text shown at (24, 460): $text_pixels black pixels"

escape_ends sketch "$app_pid" "$tmp/sketch.err" "$title"
app_pid=""
finish "sketch window test"
