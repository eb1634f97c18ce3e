# Shared by ./run and ./test: install what is missing, configure, build.
# What the programs need to build and run: the build tools (the tests are
# built with the programs), the libraries, ffmpeg for democap's videos, and
# the X core fonts that SDL's message boxes draw with (without them no box
# shows on X11), and nlohmann's JSON for the web tests' WebDriver BiDi.
# Every name exists in Debian 12 and 13 alike (no versioned names).
VEMU_PACKAGES=(build-essential cmake pkg-config googletest libgtest-dev
  libsdl2-dev libsdl2-mixer-dev libfreeimage-dev libpng-dev libjpeg-dev libgl-dev libegl-dev libglu1-mesa-dev
  libgl1-mesa-dri libvorbis-dev ffmpeg libx11-dev zlib1g-dev xfonts-base nlohmann-json3-dev)
# What the tests, the fuzzers and the benchmarks need besides: a headless X
# server and its tools, a window manager that can minimize, resize and
# maximize (openbox, driven with wmctrl), glxinfo to find a visual with alpha
# planes, clang with its sanitizer runtimes for the fuzzers, and GNOME's
# compositor.
# Sourced with VEMU_FOR_TESTS=1 by ./test and the scripts of scripts/.
if [ "${VEMU_FOR_TESTS:-}" = 1 ]; then
  VEMU_PACKAGES+=(clang-format xvfb xdotool x11-utils x11-xserver-utils imagemagick openbox
    wmctrl mesa-utils clang libclang-rt-dev time python3 valgrind)
  # GNOME's desktop as Debian's has it: its compositor headless with XWayland,
  # PipeWire with WirePlumber; seen and driven over D-Bus (Python's dbus and
  # GLib), its screen taken from PipeWire with GStreamer.
  VEMU_PACKAGES+=(mutter xwayland pipewire pipewire-bin wireplumber dbus-daemon
    python3-dbus python3-gi gstreamer1.0-tools gstreamer1.0-pipewire
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
fi
# The browser build (./run web; ./test checks the page in headless Chromium,
# in Firefox ESR and in WebKitGTK's MiniBrowser under Xvfb, with PulseAudio's
# null sink as their sound device): Debian's emscripten with the stb
# decoders, Python's static server. webkit2gtk-driver brings WebKitWebDriver
# and MiniBrowser, the engine of Safari and of every iPhone browser.
VEMU_WEB_PACKAGES=(emscripten libstb-dev python3 brotli)
if [ "${VEMU_FOR_TESTS:-}" = 1 ]; then
  VEMU_WEB_PACKAGES+=(chromium firefox-esr pulseaudio webkit2gtk-driver)
fi

# The Debian package (./run deb): dpkg-shlibdeps computes its Depends,
# help2man writes the manuals from --help, git names who answers for it (see
# packaging/), and the checkers it must pass.
VEMU_DEB_PACKAGES=(dpkg-dev file git help2man lintian desktop-file-utils appstream)

vemu_install_packages() {
  local missing=()
  local p
  for p in "${VEMU_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# vemu_setup BUILD_TYPE BUILD_DIR [cmake options...]
vemu_setup() {
  local type=$1 dir=$2
  shift 2
  vemu_install_packages
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DVEMU_WERROR="$werror" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

# vemu_setup_web: the show for the browser in build-web/site (the page, its
# .js and .wasm, and data/ from build/, which vemu_setup must have built).
vemu_setup_web() {
  VEMU_PACKAGES+=("${VEMU_WEB_PACKAGES[@]}")
  vemu_install_packages
  # Debian's emscripten finds its JavaScript tools (acorn) only through this.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S web/browser -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-web -j "$(nproc)"
  rm -rf build-web/site/data
  cp -r build/package/data build-web/site/data
  cp build/package/backgd.png build-web/site/backgd.png
  # Half its size for small screens (a phone's line carries a third as much).
  cp build/icons/backgd-800.png build-web/site/backgd-800.png
  # The record as the page's icons, for a phone's home screen.
  mkdir -p build-web/site/icons
  local size
  for size in 192 512; do
    cp "build/icons/hicolor/${size}x${size}/apps/org.vemu.Vemu.png" "build-web/site/icons/icon-$size.png"
  done
  # The picture the package's metainfo shows, from where the site is hosted.
  cp docs/screenshot.jpg build-web/site/screenshot.jpg
  local release
  release=$(sed -n 's/^project(vemu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  # The data's hash in the page, the service worker's version and list, the
  # host configurations and the compressed copies (web/host/finish_site.py).
  python3 web/host/finish_site.py build-web/site "$release"
  # The site as a release file.
  rm -rf build-web/release "build-web/vemu-web-$release.tar.gz"
  mkdir -p build-web/release
  cp -r build-web/site "build-web/release/vemu-web-$release"
  tar -C build-web/release --owner=0 --group=0 -czf "build-web/vemu-web-$release.tar.gz" \
    "vemu-web-$release"
  rm -rf build-web/release
  echo "vemu_setup_web: the site as a release file: build-web/vemu-web-$release.tar.gz" >&2
}

# vemu_setup_deb: the Debian package of the Release build in build/ (which
# vemu_setup must have built) into build/deb/, then checked by lintian,
# desktop-file-validate and appstreamcli.
vemu_setup_deb() {
  VEMU_PACKAGES+=("${VEMU_DEB_PACKAGES[@]}")
  vemu_install_packages
  # The commit's date for every date in the package: two builds of one
  # commit give the same bytes.
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
  export SOURCE_DATE_EPOCH
  # Again, now that help2man is there: the manuals.
  cmake -S . -B build >/dev/null
  cmake --build build -j "$(nproc)"
  rm -rf build/deb
  (cd build && cpack -G DEB >/dev/null)
  local deb
  deb=$(ls build/deb/vemu_*.deb)
  # Packed again without the ldconfig calls CPack adds for any library under
  # /usr/lib: app.so is the programs' own, in their folder, which ldconfig
  # never reads. dpkg-deb clamps every date to the commit's.
  dpkg-deb -R "$deb" build/deb/root
  rm -f build/deb/root/DEBIAN/postinst build/deb/root/DEBIAN/postrm
  # The compiler's name and version in each binary, as dh_strip leaves it out.
  local binary
  for binary in build/deb/root/usr/lib/vemu/*; do
    if [ "$(head -c 4 "$binary" | od -An -c | tr -d ' ')" = '177ELF' ]; then
      strip --remove-section=.comment "$binary"
    fi
  done
  (cd build/deb/root && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -Zxz -b build/deb/root "$deb" >/dev/null
  rm -rf build/deb/root
  desktop-file-validate packaging/org.vemu.Vemu.desktop
  # The project has no home page (a build may name one, -DVEMU_HOMEPAGE): its
  # absence is said, not counted as a fault. AppStream 1.x (Debian 13) warns of
  # it; 0.16 (Debian 12) neither warns nor knows the tag.
  local overrides=()
  if [[ "$(appstreamcli --version)" == *"version: "[1-9]* ]]; then
    overrides=(--override=url-homepage-missing=info)
  fi
  appstreamcli validate --no-net --pedantic "${overrides[@]}" \
    build/packaging/org.vemu.Vemu.metainfo.xml >&2
  lintian --fail-on error --no-tag-display-limit "$deb" >&2
  echo "vemu_setup_deb: $deb" >&2
}

# ./run portable: the release for other distributions.
source "$(dirname "${BASH_SOURCE[0]}")/portable.sh"
