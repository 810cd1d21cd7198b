#!/usr/bin/env bash
# The demo in a real window on the X display named by DISPLAY:
#   - without a display it prints one line on stderr and fails;
#   - its window shows the background and the disc colours;
#   - resized by the window system, it keeps drawing the same frame, and
#     again at its own size;
#   - a close request from the window system does not end it;
#   - a held button spawns rings about the pointer, which die out after the
#     release, and the focus point orbits again;
#   - unmapped and mapped again (no focus event follows without a window
#     manager), the window takes the mouse at once: a held button spawns rings;
#   - Escape ends it with status 0.
# Usage: demo_window_test.sh DEMO-BINARY SOURCE-DIR SEND-CLOSE-BINARY
# Exit status 77 (skipped) when DISPLAY is not set.
set -uo pipefail

demo=$1
source_dir=$2
send_close=$3
title="Vrell Lib"

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
window_test_start

# The demo reads "../intensity.bmp" from its working directory: its build
# folder, beside the sprite that the build writes.
run_dir=$(cd "$(dirname "$demo")" && pwd)
[[ -f "$run_dir/../intensity.bmp" ]] || { echo "FAIL: no sprite at $run_dir/../intensity.bmp"; exit 1; }
demo=$(cd "$(dirname "$demo")" && pwd)/$(basename "$demo")

# Without a display: one line saying why, and a failure status.
(cd "$run_dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout -s KILL 10 "$demo" >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err")
check_no_display demo $? "$tmp/nodisplay.err"

# The demo in a window; the KILL guard ends it should every other step fail.
(cd "$run_dir" && exec timeout -s KILL 60 "$demo" >"$tmp/demo.out" 2>"$tmp/demo.err") &
app_pid=$!
window=$(timeout 10 xdotool search --sync --name "^$title\$" 2>/dev/null | head -n1)
if [[ -z "$window" ]]; then
  fail "no window titled \"$title\" within 10 s"
  cat "$tmp/demo.err"
  exit 1
fi
sleep 0.5


# Window pixels that nothing but the background can cover: outside the disc
# (radius 320 about 400,300), farther than 401 from the same centre (the
# focus orbits at 300 and a square sprite, drawn 141 pixels wide, reaches 100
# beyond it), and in directions from the corners that no corner line to an
# orbit point takes.
import -window "$window" "$tmp/shot.png"
for point in "10 180" "10 420" "790 180" "790 420"; do
  read -r x y <<<"$point"
  colour=$(pixel "$tmp/shot.png" "$x" "$y")
  [[ "${colour^^}" == "#8888FF" ]] || fail "background at ($x, $y) is $colour, not #8888FF"
done
# Disc pixels (0xFFFF88FF: red FF, green 88, blue FF): the sprite can cover only one of these two at a time and no
# focus point puts a corner line through both, so one always shows the disc.
top=$(pixel "$tmp/shot.png" 400 60)
bottom=$(pixel "$tmp/shot.png" 400 540)
if [[ "${top^^}" != "#FF88FF" && "${bottom^^}" != "#FF88FF" ]]; then
  fail "disc at (400, 60) is $top and at (400, 540) is $bottom, neither #FF88FF"
fi
echo "background checked at 4 points; disc (400, 60) $top, (400, 540) $bottom"

# The window system may resize the window (it is not meant to be resizable,
# but nothing enforces that without a window manager). The frame buffer lives
# in the window's memory, which the resize replaces: the demo must keep its
# frame and go on showing it, smaller and at its own size again.
resized() {
  xdotool windowsize --sync "$window" "$1" "$2"
  sleep 0.5
  if ! kill -0 "$app_pid" 2>/dev/null; then
    fail "the demo ended when its window was resized to $1 x $2"
    cat "$tmp/demo.err"
    exit 1
  fi
  timeout 10 import -window "$window" "$tmp/resized.png"
  local point x y colour
  for point in "10 180" "10 420"; do
    read -r x y <<<"$point"
    colour=$(pixel "$tmp/resized.png" "$x" "$y")
    [[ "${colour^^}" == "#8888FF" ]] || fail "at $1 x $2, background at ($x, $y) is $colour, not #8888FF"
  done
  echo "resized to $1 x $2: still drawing, background at 2 points"
}
resized 700 500
resized 800 600

# A close request from the window system is a key press like any other.
"$send_close" "$title" || fail "the close request could not be sent"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the demo ended after a close request"

# Share of pixels 110 to 190 pixels from the window centre that show neither
# the background, nor the disc, nor a white line. With the focus at the centre
# the large sprite reaches at most 100 pixels from it, and on the orbit at
# least 200, so only rings colour this annulus.
ring_share() {
  convert "$1" -crop 400x400+200+100 +repage -depth 8 txt:- | awk -F'[,: ]+' '
    NR > 1 { dx = $1 - 200; dy = $2 - 200; d = dx * dx + dy * dy
             if (d >= 110 * 110 && d <= 190 * 190) { n++
               if ($0 !~ /#8888FF|#FF88FF|#FFFFFF/) c++ } }
    END { printf "%d\n", n ? 100 * c / n : 0 }'
}
# Whether the focus point has left the centre: the sprite there covers all of
# the 5 x 5 block about it, corner lines at most 20 of its 25 pixels.
centre_shows_disc() {
  convert "$1" -crop 5x5+398+298 -depth 8 txt:- | grep -qi '#FF88FF'
}

# Holds the left button for a second, takes a screenshot into $tmp/NAME.png
# and lets go; fails unless rings cover the annulus about the pointer.
# Usage: hold_for_rings NAME WHEN
hold_for_rings() {
  xdotool mousedown 1
  sleep 1
  import -window "$window" "$tmp/$1.png"
  xdotool mouseup 1
  share=$(ring_share "$tmp/$1.png")
  echo "$2, rings cover $share% of the annulus about the pointer"
  [[ $share -ge 30 ]] || fail "$2, a held button showed rings on only $share% of the annulus about the pointer"
}

# Holding the left button over the window centre spawns rings there.
xdotool mousemove --window "$window" 400 300
sleep 0.2
hold_for_rings rings "with the pointer at the centre"
centre_shows_disc "$tmp/rings.png" && fail "the focus point is not at the pointer while rings live"

# After the release the rings die out (each lives 199 frames) and the focus
# point returns to its orbit.
gone=""
for second in $(seq 20); do
  sleep 1
  import -window "$window" "$tmp/after.png"
  share=$(ring_share "$tmp/after.png")
  if [[ $share -eq 0 ]] && centre_shows_disc "$tmp/after.png"; then gone=$second; break; fi
done
if [[ -z "$gone" ]]; then
  fail "20 s after the release rings still show ($share% of the annulus) or the focus has not left the pointer"
else
  echo "rings gone and the focus orbiting again $gone s after the release"
fi

# Hidden and shown again, the window takes the mouse at once. There is no
# window manager here, so no focus-gained event follows the map; the pointer
# stays where it was, over the window centre, and is not moved again.
xdotool windowunmap --sync "$window"
sleep 0.3
xdotool windowmap --sync "$window"
sleep 0.3
hold_for_rings reshown "after the window was unmapped and mapped again"

# Escape ends the demo, with status 0, within a few seconds.
escape_ends demo "$app_pid" "$tmp/demo.err" "$title"
app_pid=""

finish "window test"
