#!/usr/bin/env bash
# The demo's window on a real X display (run under with_xvfb.sh):
# opening, pacing, Escape held and tapped, window close, the show's own end
# at frame 7402, a visual with alpha planes, resize, maximize and minimize
# (under a window manager), the fullscreen fallback question, shown or not,
# and no display at all. Every road must leave the screen's mode as it found
# it. Usage: demo_window_test.sh DEMO X11_CLOSE PACKAGE_DIR
set -uo pipefail
demo=$1
x11_close=$2
package=$3
failures=0
work=$(mktemp -d)
wm_pid=
trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; rm -rf "$work"' EXIT
# The show's folder: the package's own data if it has any, otherwise a
# data/ folder of nothing but a short tune (pictures missing draw untextured).
if [ -f "$package/data/velda.ogg" ]; then
  cd "$package"
else
  mkdir -p "$work/show/data"
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=5" -c:a libvorbis \
    "$work/show/data/velda.ogg" || { echo "FAIL: no music could be made" >&2; exit 1; }
  cd "$work/show"
fi

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

screen_size() { xdpyinfo | awk '/dimensions:/ {print $2}'; }
desktop=$(screen_size)
# After each way out: the desktop keeps its size.
check_screen() {
  [ "$(screen_size)" = "$desktop" ] || fail "$1: desktop is $(screen_size), was $desktop"
}

# Brightness (0 to 1) of a region WxH+X+Y of a picture.
region_mean() { convert "$1" -crop "$2" +repage -format '%[fx:mean]' info:; }

# Waits for a mapped window named exactly $1; prints its id. (xdotool's name
# search misses SDL's message boxes, so read the window tree.)
wait_window() {
  local id tries=0
  while [ $tries -lt 300 ]; do
    id=$(window_now "$1")
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
    tries=$((tries + 1))
  done
}

# A mapped window named exactly $1 at this moment, or nothing.
window_now() {
  local id
  for id in $(xwininfo -root -tree | awk -v n="\"$1\":" 'index($0, n) {print $1}'); do
    [[ $(xwininfo -id "$id" 2>/dev/null) == *IsViewable* ]] && { echo "$id"; return; }
  done
}

start_demo() {
  SDL_AUDIODRIVER=dummy VEMU_LOOP_STATS=1 "$demo" "$@" 2>"$work/stderr" &
  demo_pid=$!
}

# Starts the demo and waits for its window: sets win, or fails (saying
# what the demo said) and returns 1. Usage: open_demo LABEL [ARGS...]
open_demo() {
  local label=$1
  shift
  start_demo "$@"
  win=$(wait_window Vemu)
  if [ -z "$win" ]; then
    fail "$label: no Vemu window"
    sed 's/^/   demo: /' "$work/stderr" >&2
    kill -9 "$demo_pid" 2>/dev/null
    return 1
  fi
}

# Waits for the demo to end, 90 s at most; sets status (or "hung"). (The
# sanitizer build takes some 27 s to run up to frame 7300 and play to the
# end; a loaded machine more.)
wait_demo() {
  local waited=0
  while kill -0 "$demo_pid" 2>/dev/null && [ $waited -lt 900 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$demo_pid" 2>/dev/null; then
    kill -9 "$demo_pid"
    status=hung
    return
  fi
  wait "$demo_pid"
  status=$?
  sed 's/^/   demo: /' "$work/stderr" >&2
}

# Holds Escape down until the demo has gone (at most 30 s): a slow start-up
# would otherwise see the press and the release together and no held key.
hold_escape() {
  local waited=0
  xdotool keydown --window "$1" Escape
  while kill -0 "$demo_pid" 2>/dev/null && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  # Let go at the server, not at the window, which is gone by now: a release
  # sent to it is lost, and Escape stays down for every show after.
  xdotool keyup Escape
}

echo "== windowed: 640x480, paced at 50 frames per second, Escape ends with 0"
if open_demo windowed; then
  geometry=$(xdotool getwindowgeometry "$win" | awk '/Geometry:/ {print $2}')
  [ "$geometry" = "640x480" ] || fail "window is $geometry, not 640x480"
  sleep 4
  hold_escape "$win"
  wait_demo
  [ "$status" = "0" ] || fail "Escape ended with status $status"
  stats=$(grep 'frames drawn' "$work/stderr")
  echo "   $stats"
  drawn=$(echo "$stats" | awk '{print $2}')
  skipped=$(echo "$stats" | awk '{print $5}')
  seconds=$(echo "$stats" | awk '{print $8}')
  # Drawn frames are capped at 50 a second; with catch-up steps the timeline
  # keeps to 50 frames a second of clock time.
  awk -v d="$drawn" -v k="$skipped" -v s="$seconds" 'BEGIN {
      ok = (d + k >= s * 50 - 2) && (d + k <= s * 50 + 2) && (d <= s * 50 + 2) && (d > 0);
      exit ok ? 0 : 1 }' || fail "pacing: $stats"
fi
check_screen Escape

echo "== windowed: a window close ends with 0"
if open_demo "window close" 0; then
  sleep 1
  "$x11_close" "$win"
  wait_demo
  [ "$status" = "0" ] || fail "window close ended with status $status"
fi
check_screen "window close"

echo "== the show's end at frame 7402 ends with 0 (from frame 7300)"
VEMU_START_FRAME=7300 start_demo 0
win=$(wait_window Vemu)
[ -n "$win" ] || fail "no Vemu window"
wait_demo
[ "$status" = "0" ] || fail "the show's end gave status $status"
stats=$(grep 'frames drawn' "$work/stderr")
drawn=$(echo "$stats" | awk '{print $2}')
skipped=$(echo "$stats" | awk '{print $5}')
[ $((drawn + skipped)) -eq 102 ] || fail "frames 7300 to 7401 not all run: $stats"
check_screen "frame 7402"


# Many GPU drivers and compositors give a window alpha planes it did not
# ask for; the hall's strips and sprites blend with destination alpha and
# need it at 1 (with these planes left open it falls to some 0.4).
echo "== a visual with alpha planes: destination alpha stays 1 through the hall"
alpha_visual=$(glxinfo 2>/dev/null | awk '$1 ~ /^0x/ && $8 == "y" && $13 >= 8 && $17 >= 16 {print $1; exit}')
if [ -z "$alpha_visual" ]; then
  fail "glxinfo lists no double-buffered visual with alpha planes"
else
  if SDL_VIDEO_X11_WINDOW_VISUALID=$alpha_visual VEMU_START_FRAME=1100 \
    open_demo "visual $alpha_visual" 0; then
    sleep 3
    "$x11_close" "$win"
    wait_demo
    [ "$status" = "0" ] || fail "visual $alpha_visual: close ended with status $status"
    grep -q "alpha bits; destination alpha reads 1.000 to 1.000" "$work/stderr" ||
      fail "visual $alpha_visual: destination alpha is not 1 everywhere"
  fi
fi

# Full screen on a wide screen: the window covers it, the 4:3 picture in its
# shape between black bars (a display switched to 640x480 drew it stretched);
# a white flash stays inside the picture.
echo "== full screen on a 16:9 screen: the picture in its shape between black bars"
"$(dirname "$0")/../../support/with_xvfb.sh" -s 1280x720x24 bash -c '
  cd "$1"
  for frame in 1100 3205; do
    VEMU_START_FRAME=$frame SDL_AUDIODRIVER=dummy "$2" 1 2>"$3/wide-$frame.stderr" &
    pid=$!
    for _ in $(seq 300); do
      xdotool search --name "^Vemu\$" getwindowgeometry >"$3/wide-$frame.geometry" 2>/dev/null &&
        break
      sleep 0.1
    done
    sleep 2
    import -window root "$3/wide-$frame.png"
    kill -TERM $pid
    wait $pid
    echo $? >"$3/wide-$frame.status"
  done' _ "$PWD" "$demo" "$work"
for frame in 1100 3205; do
  grep -q "Geometry: 1280x720" "$work/wide-$frame.geometry" 2>/dev/null ||
    fail "wide full screen at $frame: window $(grep Geometry "$work/wide-$frame.geometry" 2>/dev/null)"
  [ "$(cat "$work/wide-$frame.status" 2>/dev/null)" = "0" ] ||
    fail "wide full screen at $frame: SIGTERM ended with $(cat "$work/wide-$frame.status" 2>/dev/null)"
  if [ -f "$work/wide-$frame.png" ]; then
    left=$(region_mean "$work/wide-$frame.png" 150x720+0+0)
    right=$(region_mean "$work/wide-$frame.png" 150x720+1130+0)
    picture=$(region_mean "$work/wide-$frame.png" 900x700+190+10)
    awk -v l="$left" -v r="$right" -v p="$picture" 'BEGIN { exit !(l < 0.01 && r < 0.01 && p > 0.05) }' ||
      fail "wide full screen at $frame: bars $left and $right, picture $picture"
  else
    fail "wide full screen at $frame: no screenshot"
    sed 's/^/   demo: /' "$work/wide-$frame.stderr" >&2
  fi
done

# VEMU_TEST_NO_FULLSCREEN stands in for a display that refuses full screen.
echo "== fullscreen refused by the display: Yes plays in a 640x480 window"
VEMU_TEST_NO_FULLSCREEN=1 start_demo 1
box=$(wait_window 'Lumo GL')
if [ -z "$box" ]; then
  fail "no fullscreen question"
  kill "$demo_pid" 2>/dev/null
else
  grep -q "Use Windowed Mode Instead?" "$work/stderr" || fail "question not on stderr"
  xdotool key --window "$box" Return
  win=$(wait_window Vemu)
  if [ -z "$win" ]; then
    fail "no window after Yes"
  else
    geometry=$(xdotool getwindowgeometry "$win" | awk '/Geometry:/ {print $2}')
    [ "$geometry" = "640x480" ] || fail "window after Yes is $geometry"
    sleep 1
    "$x11_close" "$win"
  fi
  wait_demo
  [ "$status" = "0" ] || fail "after Yes, close ended with status $status"
fi
check_screen "fullscreen refused, Yes"

echo "== fullscreen refused: No closes the program with status 0"
VEMU_TEST_NO_FULLSCREEN=1 start_demo x 1
box=$(wait_window 'Lumo GL')
if [ -z "$box" ]; then
  fail "no fullscreen question"
  kill "$demo_pid" 2>/dev/null
else
  xdotool key --window "$box" Escape
  box=$(wait_window ERROR)
  if [ -n "$box" ]; then
    xdotool key --window "$box" Return
  else
    fail "no 'Program Will Now Close.' box"
  fi
  wait_demo
  [ "$status" = "0" ] || fail "No ended with status $status"
  grep -q "Program Will Now Close." "$work/stderr" || fail "closing message not on stderr"
fi

check_screen "fullscreen refused, No"

echo "== a signal while a box waits for an answer ends the program, and the box with it"
VEMU_TEST_NO_FULLSCREEN=1 start_demo x 1
box=$(wait_window 'Lumo GL')
if [ -z "$box" ]; then
  fail "signal in a box: no fullscreen question"
  kill -9 "$demo_pid" 2>/dev/null
else
  kill -TERM "$demo_pid"
  waited=0
  while kill -0 "$demo_pid" 2>/dev/null && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -9 "$demo_pid" 2>/dev/null # held by the box: status 137
  wait_demo
  [ "$status" = "143" ] || fail "SIGTERM in a box: status $status, not 143"
  [ -z "$(window_now 'Lumo GL')" ] || fail "SIGTERM in a box: the box stayed"
  [ "$(grep -c "^demo: ended by a signal while a box was up$" "$work/stderr")" = 1 ] ||
    fail "SIGTERM in a box: nothing said on stderr"
fi

# As from the launcher, in a copy of the show whose music is gone (a greeting
# of it left: a data/ with none of the show's files is not the show's).
echo "== no music: the window goes, a box says why, status 1"
mkdir -p "$work/nomusic/data"
: >"$work/nomusic/data/greet12.png"
cd "$work/nomusic"
start_demo 0
cd - >/dev/null
box=$(wait_window ERROR)
if [ -z "$box" ]; then
  fail "no music: no ERROR box"
  sed 's/^/   demo: /' "$work/stderr" >&2
  kill "$demo_pid" 2>/dev/null
else
  [ -z "$(window_now Vemu)" ] || fail "no music: the show's window stays under the box"
  xdotool key --window "$box" Return
  wait_demo
  [ "$status" = "1" ] || fail "no music: status $status"
  grep -q "ERROR: can't load the music data/velda.ogg" "$work/stderr" ||
    fail "no music: the reason is not on stderr"
fi
check_screen "no music"

# The picture fills the client area: the top rows and the right columns, which
# a projection stuck at 640x480 leaves to the black clear, show the hall.
check_filled() { # WINDOW LABEL
  local size w h top right
  size=$(xdotool getwindowgeometry "$1" | awk '/Geometry:/ {print $2}')
  w=${size%x*}
  h=${size#*x}
  import -window "$1" "$work/shot.png" 2>/dev/null || { fail "$2: no screenshot"; return; }
  top=$(region_mean "$work/shot.png" "${w}x60+0+0")
  right=$(region_mean "$work/shot.png" "60x${h}+$((w - 60))+0")
  echo "   $2: ${size}, brightness of the top rows $top, of the right columns $right"
  awk -v t="$top" -v r="$right" 'BEGIN { exit (t > 0.03 && r > 0.03) ? 0 : 1 }' ||
    fail "$2: the picture does not fill the ${size} client area"
}

# Last of the windowed cases: a window manager that has come and gone
# leaves the focus where synthetic keys no longer reach the boxes.
echo "== under a window manager: resized and maximized, the picture fills the window;"
echo "   minimized, nothing is drawn; a close then ends with 0"
# An X server under load now and then drops a new client before the
# handshake (openbox then says "Failed to open the display"): a window
# manager that has gone is started again, for up to 20 s.
start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
}
start_openbox
wm_starts=1
for _ in $(seq 200); do
  wmctrl -m >/dev/null 2>&1 && break
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "   openbox gone after start $wm_starts: $(head -c 200 "$work/openbox.log")" >&2
    start_openbox
    wm_starts=$((wm_starts + 1))
  fi
  sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || fail "no window manager (openbox did not start)"
# The hall: a picture over the whole frame.
if VEMU_START_FRAME=700 open_demo "under a window manager" 0; then
  sleep 1
  xdotool windowsize "$win" 800 600
  sleep 1
  geometry=$(xdotool getwindowgeometry "$win" | awk '/Geometry:/ {print $2}')
  [ "$geometry" = "800x600" ] || fail "resized to 800x600, the window is $geometry"
  check_filled "$win" resized
  wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
  sleep 1
  geometry=$(xdotool getwindowgeometry "$win" | awk '/Geometry:/ {print $2}')
  [ "${geometry%x*}" -gt 900 ] 2>/dev/null || fail "maximized, the window is $geometry"
  check_filled "$win" maximized
  xdotool windowminimize "$win"
  sleep 0.5
  xwininfo -id "$win" | grep IsUnMapped >/dev/null || fail "the window did not minimize"
  sleep 3
  wmctrl -i -a "$win" # restored: the timeline catches up with the clock
  sleep 1
  "$x11_close" "$win"
  wait_demo
  [ "$status" = "0" ] || fail "close after minimize ended with status $status"
  stats=$(grep 'frames drawn' "$work/stderr")
  echo "   $stats"
  drawn=$(echo "$stats" | awk '{print $2}')
  skipped=$(echo "$stats" | awk '{print $5}')
  seconds=$(echo "$stats" | awk '{print $8}')
  # Resized and maximized, the pacing holds: the timeline keeps to the clock.
  awk -v d="$drawn" -v k="$skipped" -v s="$seconds" 'BEGIN {
      exit (d + k >= s * 50 - 2 && d + k <= s * 50 + 2) ? 0 : 1 }' || fail "pacing: $stats"
  # About 3.5 of the seconds were spent minimized: no frames drawn there.
  awk -v d="$drawn" -v s="$seconds" 'BEGIN { exit (d != "" && d <= (s - 2.5) * 50 + 2) ? 0 : 1 }' ||
    fail "frames drawn while minimized: $stats"
fi
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
wm_pid=
check_screen "minimize then close"

# A tap (press and release back to back) while the show is busy: the release
# is often handled before the loop looks at the held flag.
echo "== Escape tapped while busy ends the show with 0, every time"
taps=0
for run in 1 2 3 4 5; do
  VEMU_START_FRAME=4004 start_demo 0 # the craft's first frames: the slowest of the show
  win=$(wait_window Vemu)
  [ -n "$win" ] || { fail "tap $run: no Vemu window"; kill -9 "$demo_pid" 2>/dev/null; continue; }
  sleep 4
  xdotool key --window "$win" Escape
  wait_demo
  # (A tap during the undrawn run-up to the start frame, as on a slow
  # start-up, is handled before the first frame: the same race, sooner.)
  if [ "$status" = "0" ]; then
    taps=$((taps + 1))
  else
    fail "tap $run: the show went on (status $status)"
  fi
done
echo "   $taps of 5 taps ended the show"

# Fonts missing, or a broken display: the question was not answered, so
# play in a window and say why, never a silent exit.
echo "== fullscreen refused and the question cannot be shown: the show plays in a window"
# No fonts for SDL's own box, and a zenity (SDL's other way to a box) that
# fails to start (129, as SDL's child says where there is none; 1 would be No).
mkdir -p "$work/nobox-bin"
printf '#!/bin/sh\nexit 129\n' >"$work/nobox-bin/zenity"
chmod +x "$work/nobox-bin/zenity"
PATH="$work/nobox-bin:$PATH" "$(dirname "$0")/../../support/with_xvfb.sh" -x "-fp built-ins" env VEMU_START_FRAME=7350 \
  SDL_AUDIODRIVER=dummy VEMU_LOOP_STATS=1 VEMU_TEST_NO_FULLSCREEN=1 timeout -k 5 60 "$demo" 1 \
  2>"$work/nobox"
status=$?
sed 's/^/   demo: /' "$work/nobox" >&2
# SDL turns SIGTERM into a quit event, which a demo stuck in a box never
# reads: hence the KILL after it (status 137), and a hang is said as such.
[ "$status" = "0" ] || fail "no question box: status $status$([ "$status" -ge 124 ] && echo ' (hung)')"
grep -q "question could not be shown: playing in a window" "$work/nobox" ||
  fail "no question box: nothing said on stderr"
grep -qE "demo: [1-9][0-9]* frames drawn" "$work/nobox" ||
  fail "no question box: the show did not play"

echo "== no display: a clear message and a non-zero status, no hang"
(unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR; SDL_VIDEODRIVER= SDL_AUDIODRIVER=dummy \
  timeout -k 5 30 "$demo" 2>"$work/nodisplay"; echo $? >"$work/nodisplay.status")
status=$(cat "$work/nodisplay.status")
[ "$status" != "0" ] && [ "$status" != "124" ] || fail "no display: status $status"
# One line that says it all: no box could be seen, and nobody's library talks.
[ "$(wc -l <"$work/nodisplay")" = 1 ] &&
  grep -q "^demo: no display (DISPLAY and WAYLAND_DISPLAY are unset): Failed To Register The Window Class.$" \
    "$work/nodisplay" || { sed 's/^/   demo: /' "$work/nodisplay" >&2; fail "no display: not the one clear line"; }

if [ $failures -eq 0 ]; then
  echo "demo window: all checks passed"
fi
exit $((failures > 0))
