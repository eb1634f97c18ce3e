#!/usr/bin/env bash
# Proves the README's two commands on a fresh machine: makes a minimal
# Debian root of the given release with debootstrap (from the mirror this
# machine's apt uses), puts a clean clone of this checkout's HEAD in it and
# runs, with nothing but what scripts/setup.sh installs there:
#   ./run            headless: the whole show to build/show.mp4
#   ./test --quick   the Release build's tests (the browser build's, and the
#                    picture decoders under valgrind, among them)
#   scripts/fuzz.sh  a short run of every fuzzer against that release's libraries
#   ./run web        the browser build served: its page, program and data fetched
#   ./run deb        the Debian package, installed on a second fresh root that
#                    never built anything: democap from /tmp (its frames the
#                    build tree's), the launcher and the show under Xvfb
#   ./run portable   the release for other distributions, run on roots with
#                    only the base libraries it may assume (Debian 12's archive
#                    on a Debian 13 root too): ldd finds every library,
#                    democap's frames the build tree's, ./vemu 0 draws
# A machine that keeps packages installed by hand (a developer's, CI's) can
# pass ./test while a fresh one fails; this is the guard against that.
#   scripts/fresh-machine-check.sh [--keep] [RELEASE]
#     RELEASE: trixie (Debian 13, the default) or bookworm (Debian 12)
#     --keep leaves the root in place; runs as root
#   VEMU_FUZZ_SECONDS sets the fuzzers' time each (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)
keep=no
release=trixie
for arg in "$@"; do
  case "$arg" in
  --keep) keep=yes ;;
  -h | --help)
    sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  trixie | bookworm) release=$arg ;;
  *)
    echo "fresh-machine-check: unknown argument $arg (releases: trixie, bookworm; see --help)" >&2
    exit 2
    ;;
  esac
done
case $release in
trixie) debian="Debian 13" ;;
bookworm) debian="Debian 12" ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine-check: needs root (debootstrap, mounts and chroot)" >&2
  exit 1
fi
start=$(date +%s)
say() { echo "fresh-machine-check ($release): $* ($(($(date +%s) - start)) s)" >&2; }

if ! command -v debootstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q --no-install-recommends debootstrap >&2
fi

# The mirrors this machine's apt already uses (deb822 or one-line sources):
# the archive, and its security archive.
uris=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' || true)
uris+=$'\n'$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
  awk '{print $2}' || true)
mirror=$(grep -E '/debian/?$' <<<"$uris" | head -1 || true)
security=$(grep -E '/debian-security/?$' <<<"$uris" | head -1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
security=${security:-http://deb.debian.org/debian-security}

root=$(mktemp -d /var/tmp/vemu-fresh-$release.XXXXXX)
pristine= # the second root, where the package is installed
bases=()  # the roots of base libraries only, where the portable release runs
mounts=()
cleanup() {
  local i dir
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[$i]}" 2>/dev/null || true
  done
  for dir in "$root" $pristine "${bases[@]}"; do
    # Never remove a tree that still has anything of the host mounted in it.
    if grep -q " $dir/" /proc/mounts; then
      echo "fresh-machine-check: $dir still has mounts; left in place" >&2
    elif [ "$keep" = yes ]; then
      echo "fresh-machine-check: root kept at $dir" >&2
    else
      rm -rf "$dir"
    fi
  done
}
trap cleanup EXIT

bind() { # bind SRC DEST [ro]
  mkdir -p "$2"
  mount --bind "$1" "$2"
  mounts+=("$2")
  if [ "${3:-}" = ro ]; then
    mount -o remount,bind,ro "$2"
  fi
}

# make_root DIR [RELEASE]: a minimal Debian root of the release (this
# check's by default), as a fresh machine.
make_root() {
  local dir=$1 of=${2:-$release}
  [ -n "$dir" ] && [ "$dir" != / ] || exit 1
  say "debootstrap $of (minbase) from $mirror into $dir"
  if ! debootstrap --variant=minbase "$of" "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1; then
    tail -20 "$dir.debootstrap.log" >&2
    rm -f "$dir.debootstrap.log"
    echo "fresh-machine-check: debootstrap failed" >&2
    exit 1
  fi
  rm -f "$dir.debootstrap.log"
  # The release's updates and security suites, as a machine installed from it has.
  : >"$dir/etc/apt/sources.list"
  cat >"$dir/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: $of $of-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: $of-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
  mount -t proc proc "$dir/proc" && mounts+=("$dir/proc")
  mount -t sysfs sysfs "$dir/sys" && mounts+=("$dir/sys")
  bind /dev "$dir/dev"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts" && mounts+=("$dir/dev/pts")
  mount -t tmpfs tmpfs "$dir/dev/shm" && mounts+=("$dir/dev/shm")
}
make_root "$root"

# A clean clone of what is committed, and the shared test files beside it, read-only.
mkdir -p "$root/work"
git clone -q --no-local "$checkout" "$root/work/vemu"
if [ -d "$checkout/../shared" ]; then
  bind "$(cd "$checkout/../shared" && pwd)" "$root/work/shared" ro
fi
say "clone of $(git -C "$checkout" rev-parse --short HEAD) in place"

in_chroot() { # in_chroot DIR COMMAND
  chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "$2" </dev/null
}
in_root() { in_chroot "$root" "cd /work/vemu && $1"; }

status=0
failures=() # what failed, repeated on the log's last lines
fail() {
  say "$1 FAILED"
  failures+=("$1")
  status=1
}
say "./run (no display: the show to build/show.mp4)"
if in_root ./run >"$root/run.log" 2>&1; then
  duration=$(in_root "ffprobe -v error -show_entries format=duration -of csv=p=0 build/show.mp4" ||
    true)
  if awk -v d="$duration" 'BEGIN { exit (d + 0 > 147 && d + 0 < 150) ? 0 : 1 }'; then
    say "./run passed: build/show.mp4 lasts ${duration} s"
  else
    fail "./run (build/show.mp4 lasts '${duration}' s, not about 148)"
  fi
else
  tail -30 "$root/run.log" >&2
  fail "./run"
fi

say "./test --quick"
if in_root "./test --quick" >"$root/test.log" 2>&1; then
  say "./test --quick passed: $(grep -E 'tests passed' "$root/test.log" | tail -1)"
else
  tail -60 "$root/test.log" >&2
  # ctest's list of failed tests; a build that stopped earlier has none.
  failed=$(sed -n '/The following tests FAILED:/,$p' "$root/test.log" | grep -E '^\s+[0-9]+ - ' |
    sed -E 's/^\s+[0-9]+ - //' | paste -sd ';' || true)
  fail "./test --quick (${failed:-see the log above})"
  # What the failed tests said, for the log's last lines (the browsers'
  # own chatter left out).
  said=$(grep -A5 -E ': Failure$' "$root/test.log" |
    grep -v -E 'dbus|DBus|^\s*<' | cut -c1-200 | head -24 || true)
fi

say "scripts/fuzz.sh (${VEMU_FUZZ_SECONDS:-15} s each)"
if in_root "VEMU_FUZZ_SECONDS=${VEMU_FUZZ_SECONDS:-15} scripts/fuzz.sh" >"$root/fuzz.log" 2>&1; then
  say "scripts/fuzz.sh passed: $(tail -1 "$root/fuzz.log")"
else
  tail -40 "$root/fuzz.log" >&2
  fail "scripts/fuzz.sh ($(grep -E '^FAIL: ' "$root/fuzz.log" | sed 's/^FAIL: //' | paste -sd ';' || true))"
fi

say "./run web (serving build-web/site on loopback)"
port=$((18000 + $$ % 1000))
fetch="import urllib.request as u
for f in ('index.html', 'page.js', 'vemu.js', 'vemu.wasm', 'data/velda.ogg'):
    u.urlopen('http://127.0.0.1:$port/' + f, timeout=5).read()"
in_root "(VEMU_WEB_PORT=$port timeout 300 ./run web >/tmp/run-web.log 2>&1 & echo \$! >/tmp/run-web.pid)"
if in_root "for i in \$(seq 240); do python3 -c \"$fetch\" 2>/dev/null && exit 0; sleep 1; done
    tail -20 /tmp/run-web.log >&2; exit 1"; then
  say "./run web passed: the page, its program and the music are served"
else
  fail "./run web"
fi
in_root "kill \$(cat /tmp/run-web.pid) 2>/dev/null || true" || true

# The Debian package: made here, then installed on a second fresh root that
# never built anything, and its programs run from another folder there.
say "./run deb"
if in_root "./run deb" >"$root/deb.log" 2>&1 &&
  in_root "cd /tmp && rm -rf tree-frames && /work/vemu/build/package/democap --frames 0-10 --out /tmp/tree-frames" \
    >>"$root/deb.log" 2>&1; then
  say "./run deb passed; lintian: $(grep -E '^(W|E): vemu' "$root/deb.log" | paste -sd ';' || true)"
  pristine=$(mktemp -d /var/tmp/vemu-pristine-$release.XXXXXX)
  make_root "$pristine"
  cp "$root"/work/vemu/build/deb/vemu_*.deb "$pristine/tmp/"
  # Nothing of the build comes with the package: no compiler, no emscripten,
  # no browser.
  if in_chroot "$pristine" "export DEBIAN_FRONTEND=noninteractive; apt-get update -q &&
      apt-get install -y -q --no-install-recommends /tmp/vemu_*.deb &&
      ! dpkg -l | grep -E '^ii +(gcc|g\+\+|clang|cmake|emscripten|chromium|firefox-esr)[ :]'" \
    >"$pristine.install.log" 2>&1; then
    say "the package installs: $(in_chroot "$pristine" "dpkg-query -W -f='\${Installed-Size} kB installed, Depends: \${Depends}' vemu")"
  else
    tail -30 "$pristine.install.log" >&2
    fail "apt-get install ./vemu_*.deb on a pristine root"
  fi
  rm -f "$pristine.install.log"
  # democap from /tmp, its frames the build tree's; the launcher and the show
  # started under Xvfb by the desktop file's command.
  exec_line=$(in_chroot "$pristine" "sed -n 's/^Exec=//p' /usr/share/applications/org.vemu.Vemu.desktop")
  if in_chroot "$pristine" "cd /tmp && democap --version && vemu --version &&
      test -f /usr/share/man/man1/democap.1.gz && test -f /usr/share/man/man1/vemu.1.gz &&
      democap --frames 0-10 --out /tmp/frames" >"$pristine.run.log" 2>&1 &&
    (for f in "$root"/tmp/tree-frames/*.png; do
      cmp "$f" "$pristine/tmp/frames/$(basename "$f")" || exit 1
    done); then
    say "the installed democap runs from /tmp, its 11 frames the build tree's (cmp)"
  else
    tail -20 "$pristine.run.log" >&2
    fail "the installed democap"
  fi
  if in_chroot "$pristine" "export DEBIAN_FRONTEND=noninteractive
      apt-get install -y -q --no-install-recommends xvfb xdotool >/dev/null &&
      cd /tmp
      export SDL_AUDIODRIVER=dummy # a root without a sound card
      trap 'kill \$(jobs -p) 2>/dev/null' EXIT # nothing left running, whatever fails
      # A display number nobody has (the abstract sockets are the host's).
      rm -f /tmp/display; Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/display &
      for i in \$(seq 100); do [ -s /tmp/display ] && break; sleep 0.1; done
      export DISPLAY=:\$(cat /tmp/display)
      $exec_line & launcher=\$!
      for i in \$(seq 40); do xdotool search --name '^Form1\$' >/dev/null 2>&1 && break; sleep 0.5; done
      xdotool search --name '^Form1\$' >/dev/null || { echo 'no launcher window'; exit 1; }
      kill -0 \$launcher || { echo 'the launcher ended'; exit 1; }
      kill \$launcher; wait \$launcher 2>/dev/null
      $exec_line 0 & show=\$!
      for i in \$(seq 40); do xdotool search --name '^Vemu\$' >/dev/null 2>&1 && break; sleep 0.5; done
      xdotool search --name '^Vemu\$' >/dev/null || { echo 'no show window'; exit 1; }
      sleep 3; kill -0 \$show || { echo 'the show ended'; exit 1; }
      kill \$show; wait \$show 2>/dev/null; true" >>"$pristine.run.log" 2>&1; then
    say "the installed launcher and show open their windows under Xvfb ($exec_line, $exec_line 0)"
  else
    tail -20 "$pristine.run.log" >&2
    fail "the installed launcher and show under Xvfb"
  fi
  rm -f "$pristine.run.log"
else
  tail -30 "$root/deb.log" >&2
  fail "./run deb"
fi

# The release for other distributions: made here, then run on roots that
# have only the base libraries it may assume (scripts/portable.sh), of this
# release and, from Debian 12 where it is released from, of Debian 13 too:
# ldd finds every library, democap from another folder writes the build
# tree's frames (cmp), and ./vemu 0 draws under Xvfb.
portable_on() { # portable_on RELEASE
  local on=$1 base
  base=$(mktemp -d "/var/tmp/vemu-base-$on.XXXXXX")
  bases+=("$base")
  make_root "$base" "$on"
  # The base set as Debian names its packages (t64 names on 13 provide these).
  if ! in_chroot "$base" "export DEBIAN_FRONTEND=noninteractive; apt-get update -q &&
      apt-get install -y -q --no-install-recommends libstdc++6 libgl1 libegl1 libopengl0 libgl1-mesa-dri \
        libglx-mesa0 libegl-mesa0 libx11-6 libx11-xcb1 libxcb1 libxext6 libxfixes3 libxi6 \
        libxrandr2 libxrender1 libxcursor1 libxss1 libxinerama1 libxxf86vm1 libxkbcommon0 \
        libwayland-client0 libwayland-cursor0 libwayland-egl1 libasound2 libpulse0" \
    >"$base.install.log" 2>&1; then
    tail -20 "$base.install.log" >&2
    fail "the base libraries on a $on root"
    return
  fi
  rm -f "$base.install.log"
  tar -xzf "$root"/work/vemu/build/vemu-*-linux-x86_64.tar.gz -C "$base/opt"
  in_root "[ -d /tmp/tree-frames ] || (cd /tmp && /work/vemu/build/package/democap --frames 0-10 \
    --out /tmp/tree-frames)" >/dev/null 2>&1 || true
  # None of what the archive bundles came with the base.
  local present
  present=$(in_chroot "$base" "ldconfig -p" | grep -oE 'lib(SDL2(_mixer)?-2\.0|freeimage|png16|jpeg|GLU|vorbisfile|fluidsynth)\.so\.[0-9]+' |
    sort -u | paste -sd ' ' || true)
  if [ -n "$present" ]; then
    fail "the $on base root already has $present"
    return
  fi
  # A display for it, from the build root (its abstract socket is the host's).
  in_root "rm -f /tmp/portable-display; (Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
      3>/tmp/portable-display >/dev/null 2>&1 & echo \$! >/tmp/portable-xvfb.pid)
    for i in \$(seq 100); do [ -s /tmp/portable-display ] && break; sleep 0.1; done"
  local display
  display=$(cat "$root/tmp/portable-display" 2>/dev/null || true)
  if in_chroot "$base" "cd /opt/vemu-*-linux-x86_64 &&
      for p in demo Zantho1 democap app.so; do
        ! ldd \$p | grep 'not found' || { echo \"\$p: a library not found\"; exit 1; }
      done &&
      cd /tmp && /opt/vemu-*-linux-x86_64/democap --frames 0-10 --out /tmp/frames &&
      SDL_AUDIODRIVER=dummy DISPLAY=:$display VEMU_START_FRAME=300 \
        VEMU_FIRST_FRAME=/tmp/first.ppm /opt/vemu-*-linux-x86_64/vemu 0" >"$base.run.log" 2>&1 &&
    (for f in "$root"/tmp/tree-frames/*.png; do
      cmp "$f" "$base/tmp/frames/$(basename "$f")" || exit 1
    done) &&
    cp "$base/tmp/first.ppm" "$root/tmp/portable-first.ppm" &&
    in_root "convert /tmp/portable-first.ppm -format '%[fx:standard_deviation]' info: |
      awk '{ exit !(\$1 > 0.05) }'"; then
    say "the portable release runs on a $on root of base libraries: ldd finds all, democap's 11 frames the build tree's (cmp), ./vemu 0 draws under Xvfb"
  else
    tail -20 "$base.run.log" >&2
    fail "the portable release on a $on root of base libraries"
  fi
  rm -f "$base.run.log"
  in_root "kill \$(cat /tmp/portable-xvfb.pid) 2>/dev/null || true" || true
}
say "./run portable"
if in_root "./run portable" >"$root/portable.log" 2>&1; then
  say "./run portable passed: $(grep -o 'vemu_setup_portable: .*' "$root/portable.log" | cut -d' ' -f2-)"
  portable_on "$release"
  if [ "$release" = bookworm ]; then
    portable_on trixie
  fi
else
  tail -30 "$root/portable.log" >&2
  fail "./run portable"
fi

if [ $status -eq 0 ]; then
  say "a fresh $debian root plays the show, serves it to browsers, passes the tests and makes a package that installs and runs on another, and a release that runs on roots of base libraries"
else
  for f in "${failures[@]}"; do
    echo "fresh-machine-check ($release): FAILED: $f" >&2
  done
  if [ -n "${said:-}" ]; then
    echo "fresh-machine-check ($release): the failed tests said:" >&2
    sed 's/^/  /' <<<"$said" >&2
  fi
fi
exit $status
