#!/usr/bin/env bash
# Builds, once, a Wine that runs 32-bit Windows programs inside a 64-bit process (its
# "wow64" mode), from Debian's own source package of the wine installed here: these
# machines refuse 32-bit Linux programs, so Debian's 32-bit Wine cannot run the i686 exe.
# The result is kept outside the checkout, one folder per Debian version of wine, and
# reused afterwards:
#   ${XDG_CACHE_HOME:-~/.cache}/launcher-wow64-wine/<version>/wine/bin/{wine,wineserver}
# The last line of the output is that bin folder. The first build takes hours on 2 cores
# (the compile runs under nice, with JOBS=2 by default, logging to build.log beside it).
set -euo pipefail
jobs="${JOBS:-2}"
cache="${LAUNCHER_WOW64_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/launcher-wow64-wine}"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
say() { echo "wow64-wine: $*" >&2; }
# Everything below (generators, configure, compile) at the lowest priority: shared cores.
renice -n 19 -p $$ >/dev/null
started=$(date +%s)

# The Debian version of wine this machine has (or would install).
version=$(dpkg-query -W -f='${Version}' wine 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy wine | sed -n 's/^ *Candidate: //p')
[ -n "$version" ] && [ "$version" != "(none)" ] || { say "no Debian wine package known"; exit 1; }
top="$cache/$version"
prefix="$top/wine"
if [ -f "$top/complete" ]; then
  echo "$prefix/bin"
  exit 0
fi
mkdir -p "$top"

# Sources: a deb-src twin of each Debian archive the machine already uses.
if ! apt-cache showsrc wine 2>/dev/null | grep -qxF "Version: $version"; then
  say "adding deb-src lines for the Debian archives in use"
  list=/etc/apt/sources.list.d/launcher-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$list.sources" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed 's/^deb /deb-src /' | $SUDO tee "$list.list" >/dev/null
  fi
  $SUDO apt-get update -qq
fi

# What the build needs of Debian's build dependencies: the generators of the files Debian
# leaves out of its source (configure, icons, Unicode and code-page tables, request and
# OpenGL/Vulkan thunks), the two mingw-w64 cross compilers, and the X11, font and TLS
# libraries of the parts the launcher uses. Sound, printing, scanners, cameras, OpenGL and
# the like are left out.
deps=(dpkg-dev autoconf autotools-dev make gcc flex bison perl libxml-libxml-perl python3 gettext
      icoutils librsvg2-bin imagemagick fontforge-nox unicode-data khronos-api libvulkan-dev
      libgettextpo-dev pkg-config gcc-mingw-w64-i686 gcc-mingw-w64-x86-64 libz-mingw-w64-dev
      libx11-dev libxext-dev libxrender-dev libxrandr-dev libxi-dev libxfixes-dev
      libxcursor-dev libxinerama-dev libxcomposite-dev libfreetype-dev libfontconfig-dev
      libgnutls28-dev)
missing=()
for p in "${deps[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing build dependencies: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's source with its patches applied; Debian's generation steps (debian/rules).
src_parent="$top/src"
src=$(find "$src_parent" -maxdepth 1 -mindepth 1 -type d -name 'wine-*' 2>/dev/null | head -n 1 || true)
if [ -z "$src" ]; then
  rm -rf "$src_parent"; mkdir -p "$src_parent"
  (cd "$src_parent" && apt-get source -qq "wine=$version")
  src=$(find "$src_parent" -maxdepth 1 -mindepth 1 -type d -name 'wine-*' | head -n 1)
fi
cd "$src"
if [ ! -f .launcher-generated ]; then
  say "generating the files Debian's source leaves out"
  ./debian/scripts/generate server/trace.generated make_requests
  ./debian/scripts/generate server/request.generated make_requests
  ./tools/make_unicode
  ./tools/make_requests
  (cd dlls/dsound && ./make_fir)
  (cd dlls/opengl32 && ./make_opengl)
  (cd dlls/winevulkan && ./make_vulkan -x /usr/share/vulkan/registry/vk.xml)
  ln -sf /usr/share/misc/config.sub tools
  ln -sf /usr/share/misc/config.guess tools
  # Icons Debian draws from other modules' images (as debian/rules links them).
  while read -r from to; do ln -sf "../../$from" "$to"; done <<'EOF'
dlls/user32/resources/oic_hand.svg dlls/display.drv16/oic_hand.svg
dlls/user32/resources/oic_bang.svg dlls/comctl32/idi_tt_warn_sm.svg
dlls/user32/resources/oic_note.svg dlls/comctl32/idi_tt_info_sm.svg
dlls/user32/resources/oic_hand.svg dlls/comctl32/idi_tt_error_sm.svg
dlls/shell32/resources/move.svg dlls/comctl32/idi_dragarrow.svg
dlls/shell32/resources/image.svg programs/regedit/bin.svg
dlls/shell32/resources/folder.svg programs/regedit/folder.svg
dlls/shell32/resources/document.svg programs/regedit/string.svg
dlls/shell32/resources/mycomputer.svg programs/regedit/computer.svg
dlls/shell32/resources/folder_open.svg programs/regedit/folderopen.svg
dlls/shell32/resources/window.svg programs/taskmgr/window.svg
dlls/shell32/resources/window.svg programs/taskmgr/windowsm.svg
dlls/shell32/resources/drive.svg dlls/comdlg32/hdisk.svg
dlls/shell32/resources/folder.svg dlls/comdlg32/folder.svg
dlls/shell32/resources/network.svg dlls/comdlg32/network.svg
dlls/shell32/resources/folder_open.svg dlls/comdlg32/folder2.svg
dlls/shell32/resources/disk_drive.svg dlls/comdlg32/floppy.svg
dlls/shell32/resources/optical_drive.svg dlls/comdlg32/cdrom.svg
EOF
  rm -rf libs/zlib  # Debian links the mingw-w64 zlib instead
  autoconf
  autoheader
  touch .launcher-generated
fi

# Both PE architectures in one 64-bit Wine. Left out to save hours of compiling: the tests,
# 16-bit support, Direct3D and its helper libraries, the audio engines, and the many copies
# of the C/C++ runtimes built from one source (msvcrt and ucrtbase stay). Wine's own fonts
# are left out as in the 64-bit Wine the other tests use (no fonts-wine package there).
disabled=(tests win16 fonts
  wined3d ddraw d3d8 d3d9 d3d10 d3d10_1 d3d10core d3d11 d3d12 dxgi d3drm d3dxof d3dim d3dim700
  d3dx9_24 d3dx9_25 d3dx9_26 d3dx9_27 d3dx9_28 d3dx9_29 d3dx9_30 d3dx9_31 d3dx9_32 d3dx9_33
  d3dx9_34 d3dx9_35 d3dx9_36 d3dx9_37 d3dx9_38 d3dx9_39 d3dx9_40 d3dx9_41 d3dx9_42 d3dx9_43
  d3dx10_33 d3dx10_34 d3dx10_35 d3dx10_36 d3dx10_37 d3dx10_38 d3dx10_39 d3dx10_40 d3dx10_41
  d3dx10_42 d3dx10_43 d3dx11_42 d3dx11_43 d3dcompiler_33 d3dcompiler_34 d3dcompiler_35
  d3dcompiler_36 d3dcompiler_37 d3dcompiler_38 d3dcompiler_39 d3dcompiler_40 d3dcompiler_41
  d3dcompiler_42 d3dcompiler_43 d3dcompiler_46 d3dcompiler_47 vkd3d
  xaudio2_0 xaudio2_1 xaudio2_2 xaudio2_3 xaudio2_4 xaudio2_5 xaudio2_6 xaudio2_7 xaudio2_8
  xaudio2_9 x3daudio1_0 x3daudio1_1 x3daudio1_2 x3daudio1_3 x3daudio1_4 x3daudio1_5
  x3daudio1_6 x3daudio1_7 xapofx1_1 xapofx1_2 xapofx1_3 xapofx1_4 xapofx1_5 xactengine2_0
  xactengine2_4 xactengine2_7 xactengine2_9 xactengine3_0 xactengine3_1 xactengine3_2
  xactengine3_3 xactengine3_4 xactengine3_5 xactengine3_6 xactengine3_7 faudio
  msvcr70 msvcr71 msvcr80 msvcr90 msvcr100 msvcr110 msvcr120 msvcr120_app msvcrtd msvcrt20
  msvcrt40 msvcp60 msvcp70 msvcp71 msvcp80 msvcp90 msvcp100 msvcp110 msvcp120 msvcp120_app
  msvcp140 msvcp140_1 msvcp140_2 msvcp140_atomic_wait concrt140
  vcomp vcomp100 vcomp110 vcomp120 vcomp140 vcomp90 vcruntime140 vcruntime140_1)
without=(alsa capi cups dbus gphoto gssapi gstreamer krb5 netapi opencl opengl osmesa
  oss pcap pulse sane sdl udev unwind usb v4l2 vulkan xxf86vm)
# Maintainer mode (which rebuilds the icons Debian leaves out) also turns warnings into
# errors; -Wno-error keeps them warnings, as a newer compiler may add some.
if [ ! -f .launcher-configured ]; then
  say "configuring (log: $top/configure.log)"
  ./configure --enable-archs=i386,x86_64 --with-mingw --enable-maintainer-mode \
    --prefix="$prefix" --libdir="$prefix/lib/wine" --datarootdir="$prefix/share/wine" \
    "${disabled[@]/#/--disable-}" "${without[@]/#/--without-}" \
    CFLAGS="-O2 -Wno-error" LDFLAGS="" ZLIB_PE_LIBS=z >"$top/configure.log" 2>&1 ||
    { tail -n 30 "$top/configure.log" >&2; exit 1; }
  touch .launcher-configured
fi

# The compile, at the lowest priority, polled until it ends.
log="$top/build.log"
say "compiling with $jobs jobs under nice (log: $log)"
# Wine's generated headers first, as debian/rules does: some libraries' objects do not list
# them as dependencies and would otherwise pick up mingw-w64's headers of the same names.
export VENDOR="Debian $version, wow64 build for the launcher tests"
nice -n 19 sh -c "make -j $jobs -C include && make -j $jobs" >"$log" 2>&1 &
make_pid=$!
while kill -0 "$make_pid" 2>/dev/null; do
  sleep 60
  say "$(( ($(date +%s) - started) / 60 )) min: $(grep -c . "$log") lines of log"
done
wait "$make_pid" || { say "the compile failed:"; grep -E 'error|Error' "$log" | tail -n 20 >&2; exit 1; }
# The programs and libraries only: headers and import libraries for development are not needed.
nice -n 19 make install-lib >"$top/install.log" 2>&1 || { tail -n 20 "$top/install.log" >&2; exit 1; }
# The PE modules link the mingw-w64 zlib: its DLL goes beside them marked as a builtin one,
# as Debian's wine package does when it is installed.
for arch in i686:i386 x86_64:x86_64; do
  in="/usr/${arch%%:*}-w64-mingw32/lib/zlib1.dll"
  out="$prefix/lib/wine/${arch##*:}-windows/zlib1.dll"
  { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } >"$out"
done
# From the start of this run (a first run includes the source download and the generators).
seconds=$(( $(date +%s) - started ))
echo "$seconds" >"$top/build-seconds"
say "built in $(( seconds / 60 )) min"
touch "$top/complete"
echo "$prefix/bin"
