#!/bin/sh
# vemu: the show. Without arguments the launcher; with them, the show itself.
set -e
here=$(dirname "$(readlink -f "$0")")
# Installed: <prefix>/bin/vemu beside <prefix>/lib/vemu; in the build tree the
# programs are beside it.
if [ -x "$here/../lib/vemu/demo" ]; then
  programs=$(cd "$here/../lib/vemu" && pwd)
else
  programs=$here
fi
case "${1:-}" in
--help | -h)
  cat <<'TEXT'
Usage: vemu [1|0] [--gentle] [--help] [--version]
Plays Vemu, a real-time audiovisual demo: photos, picture strips, credit
pages, greeting pictures and a few 3D objects drawn in time with one piece
of music, for about 148 seconds.

Without arguments, opens the launcher: its start button plays the show, full
screen or (after a click on its toggle) in a window. With arguments, plays
the show at once:
  1          full screen, the picture in its 4:3 shape
  0          in a 640x480 window, which can be resized
  --gentle   the gentle show: each white flash is a thin white frame around
             the picture, on the same beat, with the same music

Flashing lights: the show flashes the whole screen white five times a
second, for 15 s from 1:04, 16 s from 1:35 and in its last 6 s, past the
thresholds for photosensitive viewers (WCAG 2.3.1); --gentle avoids it.

Escape or closing the window ends the show. democap(1) renders it to
pictures or a video.
TEXT
  exit 0
  ;;
--version)
  "$programs/demo" --version | sed 's/^demo /vemu /'
  exit 0
  ;;
esac
if [ $# -eq 0 ]; then
  exec "$programs/Zantho1"
fi
exec "$programs/demo" "$@"
