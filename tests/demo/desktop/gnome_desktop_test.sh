#!/usr/bin/env bash
# The launcher and the show on GNOME's own compositor, as a Debian 12 or 13
# desktop has them: mutter with a 1280x720 virtual monitor, XWayland,
# PipeWire with WirePlumber and a null sink. With SDL's X11 driver (through
# XWayland, SDL's own choice) and with its Wayland driver: the launcher shows
# and its Start plays the show full screen in its shape; `demo 1` draws the
# 4:3 picture between black side bars; the sound reaches the sink; Escape and
# the window's close request (Alt+F4) end the show with status 0. Seen and
# driven through mutter's own D-Bus interfaces (gnome_session.py).
# Usage: gnome_desktop_test.sh PACKAGE_DIR (a build's package folder, with the
# show's data)
set -uo pipefail
if [ -z "${VEMU_GNOME_SESSION:-}" ]; then
  exec env VEMU_GNOME_SESSION=1 dbus-run-session -- "$0" "$@"
fi
package=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
session=(/usr/bin/python3 "$here/gnome_session.py")
failures=0
work=$(mktemp -d)
helpers=()
# The processes of this session by name (the launcher's demo runs on after
# the launcher; mutter's Xwayland after mutter).
ours() {
  local pid
  for pid in $(pgrep -x "$1"); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -x "XDG_RUNTIME_DIR=$work/run" >/dev/null && echo "$pid"
  done
}
# Nothing of the session outlives the test, mutter's Xwayland included.
end_session() {
  kill -9 $(ours demo) $(ours Zantho1) 2>/dev/null
  kill "${helpers[@]}" 2>/dev/null
  wait 2>/dev/null
  for _ in $(seq 1 50); do
    [ -z "$(ours Xwayland)" ] && break
    sleep 0.1
  done
  kill -9 $(ours Xwayland) 2>/dev/null
  [ $failures -eq 0 ] && rm -rf "$work"
}
trap end_session EXIT
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
[ -f "$package/data/velda.ogg" ] || { echo "FAIL: no show in $package" >&2; exit 1; }

# A session of its own: runtime folder, sound server, compositor.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER SDL_VIDEODRIVER SDL_AUDIODRIVER
pipewire >"$work/pipewire.log" 2>&1 &
helpers+=($!)
sleep 0.5
wireplumber >"$work/wireplumber.log" 2>&1 &
helpers+=($!)
# A sound card's stand-in, the session's only output.
for _ in $(seq 1 50); do
  pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = vemu_sink
    media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] }' \
    >/dev/null 2>&1 && break
  sleep 0.2
done
mutter --headless --wayland --virtual-monitor 1280x720 --wayland-display="vemu-$$" \
  >"$work/mutter.log" 2>&1 &
helpers+=($!)
for _ in $(seq 1 100); do
  grep -q "Using public X11 display" "$work/mutter.log" && [ -S "$XDG_RUNTIME_DIR/vemu-$$" ] &&
    pw-cli ls Node 2>/dev/null | grep vemu_sink >/dev/null && break
  sleep 0.2
done
export WAYLAND_DISPLAY="vemu-$$"
DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log" | head -1)
export DISPLAY
XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
export XAUTHORITY
if [ -z "$DISPLAY" ] || ! pw-cli ls Node 2>/dev/null | grep vemu_sink >/dev/null; then
  failures=1
  echo "FAIL: the session did not start (logs kept in $work)" >&2
  tail -n 5 "$work/mutter.log" "$work/pipewire.log" "$work/wireplumber.log" >&2
  exit 1
fi

# Brightness (0 to 1) of a region WxH+X+Y of a picture.
region_mean() { convert "$1" -alpha off -crop "$2" +repage -format '%[fx:mean]' info:; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# The share of a picture's pixels that are the record's orange label, which
# the launcher and the show's first seconds draw and the desktop has not.
orange_share() {
  convert "$1" -fx "(r > 0.75 && g > 0.25 && g < 0.6 && b < 0.2) ? 1 : 0" -format '%[fx:mean]' info:
}

# The monitor into $work/$1.png, once it shows the record (20 s at most).
shot_drawn() {
  local tries
  for tries in $(seq 1 10); do
    "${session[@]}" shot "$work/$1.png" 2>>"$work/session.log" &&
      ! below "$(orange_share "$work/$1.png")" 0.004 && return 0
    sleep 1
  done
  return 1
}

# 4:3 on 16:9: black bars of 160 columns each side, the show between them.
check_bars() {
  local label=$1 left right
  left=$(region_mean "$work/$label.png" 150x720+0+0)
  right=$(region_mean "$work/$label.png" 150x720+1130+0)
  below "$left" 0.02 && below "$right" 0.02 ||
    fail "$label: side bars not black (left $left, right $right): the picture stretched?"
}

# The sound at the null sink over two seconds, as RMS of full scale.
sink_rms() {
  timeout 2 pw-record -P '{ stream.capture.sink = true }' --target vemu_sink "$work/sink.wav" \
    2>/dev/null
  /usr/bin/python3 -c '
import array, math, sys, wave
w = wave.open(sys.argv[1])
samples = array.array("h", w.readframes(w.getnframes()))
print(math.sqrt(sum(s * s for s in samples) / max(1, len(samples))) / 32768)' "$work/sink.wav"
}

# Waits up to 15 s for process $1 to end; sets status (or "hung", then killed).
wait_end() {
  local waited=0
  while kill -0 "$1" 2>/dev/null && [ $waited -lt 150 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -9 "$1"
    wait "$1" 2>/dev/null
    status=hung
    return
  fi
  wait "$1"
  status=$?
}

for driver in x11 wayland; do
  echo "== $driver: demo 1 full screen in its shape, its sound at the sink, Escape ends it"
  (cd "$package" && SDL_VIDEODRIVER=$driver SDL_AUDIODRIVER=pipewire exec ./demo 1) \
    2>"$work/demo.err" &
  demo=$!
  if ! shot_drawn "$driver-demo1"; then
    fail "$driver: demo 1 drew nothing"
    sed 's/^/   demo: /' "$work/demo.err" >&2
  else
    check_bars "$driver-demo1"
    rms=$(sink_rms)
    below "$rms" 0.01 && fail "$driver: no sound at the sink (RMS $rms)"
    echo "   sound at the sink: RMS $rms"
  fi
  # A window the compositor has not focused takes no keys: a click first, as a person would.
  "${session[@]}" input click:640,360 keys:Escape 2>>"$work/session.log"
  wait_end $demo
  [ "$status" = 0 ] || fail "$driver: Escape ended demo 1 with status $status"
  grep -q "Use Windowed Mode Instead" "$work/demo.err" && fail "$driver: demo 1 asked about windowed mode"

  echo "== $driver: demo 0 in a window, closed by the compositor (Alt+F4)"
  (cd "$package" && SDL_VIDEODRIVER=$driver SDL_AUDIODRIVER=pipewire exec ./demo 0) \
    2>"$work/demo.err" &
  demo=$!
  shot_drawn "$driver-demo0" || fail "$driver: demo 0 drew nothing"
  # Its middle, to focus it: X11 windows open at the top left, Wayland's centred.
  at=640,360
  if [ "$driver" = x11 ]; then
    at=$(xdotool search --name '^Vemu$' getwindowgeometry 2>/dev/null |
      awk '/Position:/ { split($2, p, ",") } /Geometry:/ { split($2, g, "x");
        print p[1] + int(g[1] / 2) "," p[2] + int(g[2] / 2) }' | head -1)
  fi
  "${session[@]}" input "click:${at:-640,360}" keys:Alt_L+F4 2>>"$work/session.log"
  wait_end $demo
  [ "$status" = 0 ] || fail "$driver: a close request ended demo 0 with status $status"

  echo "== $driver: the launcher shows; its Start plays the show full screen in its shape"
  (cd "$package" && SDL_VIDEODRIVER=$driver SDL_AUDIODRIVER=pipewire exec ./Zantho1) \
    2>"$work/launcher.err" &
  launcher=$!
  # The launcher's panel (purple) where its picture lies, 1280x720 laid out from 1600x1200.
  if ! shot_drawn "$driver-launcher"; then
    fail "$driver: the launcher drew nothing"
    sed 's/^/   Zantho1: /' "$work/launcher.err" >&2
  fi
  # The start face's middle on this monitor: (580 + 288 / 2, 655 + 68 / 2) x 0.6, + 160 across.
  "${session[@]}" input click:594,413 2>>"$work/session.log"
  wait_end $launcher
  [ "$status" = 0 ] || fail "$driver: the launcher's Start ended it with status $status"
  if shot_drawn "$driver-started" && ! grep -q "Lumo GL" "$work/launcher.err"; then
    check_bars "$driver-started"
  else
    fail "$driver: Start played no show"
  fi
  "${session[@]}" input click:640,360 keys:Escape 2>>"$work/session.log"
  for _ in $(seq 1 100); do
    [ -z "$(ours demo)" ] && break
    sleep 0.1
  done
  [ -n "$(ours demo)" ] && fail "$driver: Escape did not end the show the launcher started"
  kill -9 $(ours demo) 2>/dev/null
done

if [ $failures -eq 0 ]; then
  echo "GNOME desktop: all checks passed"
  exit 0
fi
echo "GNOME desktop: $failures checks failed (screenshots and logs kept in $work)" >&2
exit 1
