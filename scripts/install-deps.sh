#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and the zh_CN.UTF-8 locale.
# Safe to run again. Installing needs root: run as root, or as a user with sudo; anyone else
# is told the exact commands to have run as root.
set -euo pipefail
pkgs=(mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386 xvfb xdotool
      imagemagick x11-utils cmake ninja-build googletest libgtest-dev libbenchmark-dev
      g++ clang libclang-rt-14-dev python3 python3-pil fonts-wqy-microhei fonts-dejavu-core
      locales file zlib1g-dev libxml2-dev chromium chromium-driver osslsigncode openssl icoutils
      librust-url-dev nlohmann-json3-dev libpsl-dev publicsuffix pkg-config nsis)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's 32-bit Wine runs the shipped i686 build: its packages come from the i386 architecture.
need_i386=false
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=true
# A Chinese locale lets Wine run with a double-byte ANSI code page (936).
need_locale=false
locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' || need_locale=true

[ ${#missing[@]} -eq 0 ] && ! $need_locale && ! $need_i386 && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  {
    echo "install-deps.sh: not root and no sudo, so nothing can be installed from here."
    echo "Have these commands run as root (for example with 'su -c'), then run this again:"
    if $need_i386; then
      echo "  dpkg --add-architecture i386"
    fi
    if [ ${#missing[@]} -gt 0 ]; then
      echo "  apt-get update"
      echo "  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
    fi
    if $need_locale; then
      echo "  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen"
      echo "  locale-gen"
    fi
  } >&2
  exit 1
fi

if $need_i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $need_locale; then
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo "zh_CN.UTF-8 UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
