#!/usr/bin/env bash
# The OpenGL tour (examples/gl_tour) in a real window on the X display named
# by DISPLAY:
#   - without a display it prints one line on stderr and fails;
#   - its window shows the cleared background and opaque shapes in their
#     colours at a few probe points;
#   - Escape ends it with status 0.
# Usage: gl_window_test.sh GL-TOUR-BINARY SOURCE-DIR
# Exit status 77 (skipped) when DISPLAY is not set.
set -uo pipefail

tour=$1
source_dir=$2
title="Vrell Lib"
sprite="$source_dir/intensity.bmp"

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
window_test_start

# Without a display: one line saying why, and a failure status.
env -u DISPLAY -u WAYLAND_DISPLAY -u VRELL_HEADLESS timeout -s KILL 10 "$tour" "$sprite" \
  >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err"
check_no_display tour $? "$tmp/nodisplay.err"

# The tour in a window; the KILL guard ends it should every other step fail.
env -u VRELL_HEADLESS timeout -s KILL 60 "$tour" "$sprite" >"$tmp/tour.out" 2>"$tmp/tour.err" &
app_pid=$!
window=$(timeout 10 xdotool search --sync --name "^$title\$" 2>/dev/null | head -n1)
if [[ -z "$window" ]]; then
  fail "no window titled \"$title\" within 10 s"
  cat "$tmp/tour.err"
  exit 1
fi
sleep 0.5


# Points that only the cleared background, the opaque yellow box or the
# opaque green disc can cover, whatever the moving sprites and lines do.
import -window "$window" "$tmp/shot.png"
size=$(identify -format '%wx%h' "$tmp/shot.png")
[[ "$size" == "800x600" ]] || fail "the window is $size, not 800x600"
for probe in "790 150 #183048 background" "10 590 #183048 background" "470 560 #183048 background" \
             "40 200 #E0C020 yellow-box" "120 190 #E0C020 yellow-box" "320 240 #20C060 green-disc" \
             "290 220 #20C060 green-disc"; do
  read -r x y want what <<<"$probe"
  got=$(pixel "$tmp/shot.png" "$x" "$y")
  [[ "${got^^}" == "$want" ]] || fail "$what at ($x, $y) is $got, not $want"
done
echo "probed 7 points"

# The frames keep coming: the status line counts them.
sleep 0.5
import -window "$window" "$tmp/later.png"
if cmp -s <(convert "$tmp/shot.png" -crop 300x20+0+575 rgb:-) <(convert "$tmp/later.png" -crop 300x20+0+575 rgb:-); then
  fail "the frame counter did not move in 0.5 s"
fi

# Escape ends the tour, with status 0, within a few seconds.
escape_ends tour "$app_pid" "$tmp/tour.err" "$title"
app_pid=""

finish "gl window test"
