# Sourced by scripts/setup.sh. The release for any other Linux (./run
# portable): the programs and the show, with every library a base desktop
# may lack bundled beside them in lib/ and found through $ORIGIN, as one
# archive, build/vemu-VERSION-linux-x86_64.tar.gz. Unpacked anywhere, its
# ./vemu opens the launcher, as the installed command does.
#
# What a program may assume of the system it runs on (the AppImage exclude
# list and the manylinux policy agree on these): glibc, libstdc++ and
# libgcc_s, libGL and libEGL with the rest of the system's GL, the X11 and
# Wayland client libraries, and the sound servers' client libraries (ALSA,
# PulseAudio). They come from the system, with whatever they link there;
# everything else the programs link, and all that links in turn, is
# bundled (not what a base library links on this machine: Debian 12's
# libpulse links libFLAC.so.12, Debian 13's libFLAC.so.14). Built on the
# older release (Debian 12) it asks for glibc 2.34 and GLIBCXX 3.4.30 (GCC
# 12) at most: Ubuntu 22.04 and later, Fedora 37 and later, Debian 12 and
# later.
VEMU_PORTABLE_PACKAGES=(patchelf)
VEMU_PORTABLE_BASE=(linux-vdso.so.1 ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libdl.so.2
  libpthread.so.0 librt.so.1 libresolv.so.2 libutil.so.1 libstdc++.so.6 libgcc_s.so.1
  libGL.so.1 libEGL.so.1 libGLX.so.0 libOpenGL.so.0 libGLdispatch.so.0 libgbm.so.1 libdrm.so.2
  libX11.so.6 libX11-xcb.so.1 libxcb.so.1 libXext.so.6 libXfixes.so.3 libXi.so.6
  libXrandr.so.2 libXrender.so.1 libXcursor.so.1 libXss.so.1 libXinerama.so.1 libXxf86vm.so.1
  libXau.so.6 libXdmcp.so.6 libxkbcommon.so.0 libwayland-client.so.0 libwayland-cursor.so.0
  libwayland-egl.so.1 libasound.so.2 libpulse.so.0 libpulse-simple.so.0)

# The libraries an ELF file names (DT_NEEDED), one a line.
vemu_needed_libraries() {
  objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }'
}

vemu_setup_portable() {
  VEMU_PACKAGES+=("${VEMU_PORTABLE_PACKAGES[@]}")
  vemu_install_packages
  local release floor
  release=$(sed -n 's/^project(vemu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  local name="vemu-$release-linux-x86_64"
  local stage="build/portable/$name"
  rm -rf build/portable "build/$name.tar.gz"
  mkdir -p "$stage/lib"
  cp -a build/package/. "$stage/"
  declare -A base=() where=() bundled=()
  local soname path program
  for soname in "${VEMU_PORTABLE_BASE[@]}"; do
    base[$soname]=1
  done
  # Where this machine has each library the programs reach (ldd's closure).
  for program in demo Zantho1 democap app.so; do
    while read -r soname path; do
      where[$soname]=$path
    done < <(ldd "build/package/$program" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
  done
  # What the programs name, and what the bundled libraries name in turn,
  # but the base: bundled (symbolic links resolved).
  local queue=()
  for program in demo Zantho1 democap app.so; do
    mapfile -t -O "${#queue[@]}" queue < <(vemu_needed_libraries "build/package/$program")
  done
  while [ ${#queue[@]} -gt 0 ]; do
    soname=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${base[$soname]:-}" ] || [ -n "${bundled[$soname]:-}" ] && continue
    path=${where[$soname]:-}
    if [ -z "$path" ]; then
      echo "vemu_setup_portable: $soname not found on this machine" >&2
      return 1
    fi
    bundled[$soname]=1
    cp -L "$path" "$stage/lib/$soname"
    mapfile -t -O "${#queue[@]}" queue < <(vemu_needed_libraries "$path")
  done
  for program in demo Zantho1 democap app.so; do
    patchelf --set-rpath '$ORIGIN/lib' "$stage/$program"
  done
  for path in "$stage"/lib/*; do
    chmod 644 "$path"
    patchelf --set-rpath '$ORIGIN' "$path"
  done
  # Its order and dates fixed: two builds of one commit give the same bytes.
  local epoch
  epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
  tar -C build/portable --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" --clamp-mtime -cf - "$name" | gzip -n >"build/$name.tar.gz"
  # The newest glibc and libstdc++ any of it asks for: the oldest system it
  # runs on.
  local versions
  versions=$(for path in "$stage"/demo "$stage"/Zantho1 "$stage"/democap "$stage"/app.so \
    "$stage"/lib/*; do objdump -T "$path"; done)
  floor="$(grep -o 'GLIBC_[0-9.]*' <<<"$versions" | sort -uV | tail -1 | tr _ ' '), $(
    grep -o 'GLIBCXX_[0-9.]*' <<<"$versions" | sort -uV | tail -1 | tr _ ' ')"
  echo "vemu_setup_portable: build/$name.tar.gz (${#bundled[@]} libraries bundled; needs $floor or later)" >&2
}
