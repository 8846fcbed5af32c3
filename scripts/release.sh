#!/usr/bin/env bash
# Builds the release package: launcher-<version>-win32.zip with the i686 launcher and skin checker,
# the sample skin (config.xml, data), the operator guide, the page kit and SHA256SUMS; and beside
# it the players' setup program launcher-<version>-setup.exe (scripts/setup.nsi) with the launcher
# and the skin alone, named and branded by the skin's setup.ini. One commit gives the same bytes
# in any folder, on any machine with the same packages, at any time.
#
# Usage: scripts/release.sh [--icon FILE.ico] [--build DIR] [--out DIR] [--verify-reproducible]
#   --icon FILE.ico         the icon of the executable and the setup (default: the one skin/setup.ini
#                           names, the sample skin's data/main.ico)
#   --build DIR             the build folder (default: build/release; an existing one is reused)
#   --out DIR               where the zip and the setup go (default: build)
#   --verify-reproducible   also build the same commit in a fresh clone elsewhere and compare
#                           the executables, the package and the setup byte for byte
#   --arch x86_64           the 64-bit build instead (launcher-<version>-win64.zip and
#                           launcher-<version>-win64-setup.exe), for tests
# Signing, from the environment (nothing of it is printed):
#   LAUNCHER_SIGN_PKCS12     the code-signing certificate with its key, a .pfx/.p12 file
#   LAUNCHER_SIGN_PASSWORD   its password
#   LAUNCHER_SIGN_TIMESTAMP  an RFC 3161 time-stamp server address (optional)
# Without LAUNCHER_SIGN_PKCS12 the package is built unsigned. With it the setup and the uninstaller
# it writes are signed too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

die() { echo "release: $*" >&2; exit 1; }
usage() { sed -n '2,24s/^# \{0,1\}//p' "$0"; }

icon=""
build=""
out="$root/build"
arch=i686
verify=0
while [ $# -gt 0 ]; do
  case "$1" in
    --icon) icon="${2:?--icon needs a file}"; shift 2 ;;
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    --arch) arch="${2:?--arch needs i686 or x86_64}"; shift 2 ;;
    --verify-reproducible) verify=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
case "$arch" in
  i686) platform=win32 ;;
  x86_64) platform=win64 ;;
  *) die "unknown architecture $arch (i686 or x86_64)" ;;
esac
command -v makensis >/dev/null || die "makensis is missing (scripts/install-deps.sh installs Debian's nsis)"
# The product, publisher and icon of the setup: the skin's setup.ini.
branding="$root/skin/setup.ini"
[ -n "$icon" ] || icon="$(python3 "$root/scripts/make-setup.py" --branding "$branding" --show icon)" || die "$branding"
build="$(mkdir -p "${build:-$root/build/release}" && cd "${build:-$root/build/release}" && pwd)"
out="$(mkdir -p "$out" && cd "$out" && pwd)"

# An icon file starts with a reserved zero word and type 1; anything else fails in the resource
# compiler with a message that does not name the file.
[ -f "$icon" ] || die "no icon file $icon"
icon="$(readlink -f "$icon")"
[ "$(head -c 4 "$icon" | od -An -tx1 | tr -d ' \n')" = 00000100 ] || die "$icon is not an .ico file"

signing=0
if [ -n "${LAUNCHER_SIGN_PKCS12:-}" ]; then
  [ -f "$LAUNCHER_SIGN_PKCS12" ] || die "LAUNCHER_SIGN_PKCS12 names no file"
  command -v osslsigncode >/dev/null || die "osslsigncode is missing (scripts/install-deps.sh installs it)"
  signing=1
  signer="bash $(printf '%q' "$root/scripts/sign-exe.sh")"
fi

# File times in the package are the commit's, not the build's.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)" || die "not a git checkout: the version comes from git"
export SOURCE_DATE_EPOCH

toolchain="$root/cmake/toolchain-$arch.cmake"
settings=(-DCMAKE_BUILD_TYPE=Release "-DLAUNCHER_ICON=$icon")
if [ -f "$build/CMakeCache.txt" ]; then
  cached="$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")"
  [ -n "$cached" ] && [ "$(readlink -f "$cached")" = "$toolchain" ] ||
    die "$build is not a build folder for $arch; name another with --build"
else
  settings+=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$toolchain" -DLAUNCHER_TESTS=OFF)
fi
cmake -S "$root" -B "$build" "${settings[@]}" >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target launcher skincheck
for exe in launcher skincheck; do bash "$root/scripts/check-imports.sh" "$build/$exe.exe"; done

version="$(sed -n 's/^#define LAUNCHER_VERSION "\(.*\)"$/\1/p' "$build/generated/Version.h")"
[ -n "$version" ] || die "no version in $build/generated/Version.h"
name="launcher-$version-$platform"

# The package's files: the tracked ones, as they are in the work tree.
stage="$build/package"
rm -rf "$stage"
mkdir -p "$stage"
git ls-files -z -- skin/config.xml skin/data kit | while IFS= read -r -d '' file; do
  mkdir -p "$stage/$(dirname "${file#skin/}")"
  cp "$file" "$stage/${file#skin/}"
done
cp docs/operator-guide.md docs/scale-*.png docs/setup-*.png "$stage/"  # the guide and the pictures it shows

if [ "$signing" = 1 ]; then
  for exe in launcher skincheck; do
    bash "$root/scripts/sign-exe.sh" "$build/$exe.exe" "$stage/$exe.exe" || die "signing $exe.exe failed"
  done
  echo "signed launcher.exe and skincheck.exe (Authenticode SHA-256)${LAUNCHER_SIGN_TIMESTAMP:+, time-stamped}"
else
  cp "$build/launcher.exe" "$build/skincheck.exe" "$stage/"
  echo "unsigned: LAUNCHER_SIGN_PKCS12 is not set, so the executables are not signed"
fi

(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$build/SHA256SUMS"
mv "$build/SHA256SUMS" "$stage/"

# Sorted entries, the commit's time, fixed permissions, no folder entries and no extra fields.
python3 - "$stage" "$out/$name.zip.tmp" "$SOURCE_DATE_EPOCH" <<'EOF'
import os, sys, time, zipfile
stage, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times begin in 1980
names = sorted(os.path.relpath(os.path.join(folder, file), stage).replace(os.sep, "/")
               for folder, _, files in os.walk(stage) for file in files)
with zipfile.ZipFile(target, "w") as package:
    for name in names:
        entry = zipfile.ZipInfo(name, stamp)
        entry.create_system = 3
        entry.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as source:
            package.writestr(entry, source.read(), compresslevel=9)
EOF
mv "$out/$name.zip.tmp" "$out/$name.zip"
echo "package: $out/$name.zip"

# The setup: the package's launcher (signed when it is) and skin, nothing else of it.
setup_name="launcher-$version-setup.exe"
[ "$platform" = win64 ] && setup_name="launcher-$version-win64-setup.exe"
make_setup() {  # make_setup LAUNCHER STAGE OUT [--sign COMMAND]
  rm -rf "$2"
  mkdir -p "$2"
  cp -r "$1" "$stage/config.xml" "$stage/data" "$2/"
  python3 "$root/scripts/make-setup.py" --stage "$2" --version "$version" --out "$3" \
    --branding "$branding" --icon "$icon" "${@:4}"
}
if [ "$signing" = 1 ]; then
  make_setup "$stage/launcher.exe" "$build/setup" "$out/$setup_name" --sign "$signer" ||
    die "the setup could not be built"
  echo "signed $setup_name and the uninstaller it writes"
else
  make_setup "$stage/launcher.exe" "$build/setup" "$out/$setup_name" || die "the setup could not be built"
fi
echo "setup: $out/$setup_name"

[ "$verify" = 1 ] || exit 0

# The same commit, cloned into another folder and built there from scratch, later: the
# executables (unsigned) and everything else in the package must be the same bytes. Changes not
# yet committed go along, so that a work tree in progress is compared with itself.
echo "verifying: a second build of the same sources in another folder"
other="$(mktemp -d /tmp/launcher-release.XXXXXX)"
git clone --quiet --shared --no-checkout "$root" "$other/src"
git -C "$other/src" fetch --quiet "$root" HEAD
git -C "$other/src" checkout --quiet --detach FETCH_HEAD
git diff --binary HEAD | (cd "$other/src" && git apply --binary --allow-empty)
git ls-files -z -o --exclude-standard | tar --null -T - -cf - | tar -C "$other/src" -xf -
env -u LAUNCHER_SIGN_PKCS12 -u LAUNCHER_SIGN_PASSWORD -u LAUNCHER_SIGN_TIMESTAMP \
  bash "$other/src/scripts/release.sh" --arch "$arch" --icon "$icon" \
  --build "$other/src/build/release" --out "$other/out" >"$other/release.log" 2>&1 ||
  { tail -n 20 "$other/release.log"; die "the second build failed (kept in $other)"; }
same=1
for exe in launcher.exe skincheck.exe; do
  cmp "$build/$exe" "$other/src/build/release/$exe" || same=0
done
if [ "$signing" = 1 ]; then
  diff -r -x launcher.exe -x skincheck.exe -x SHA256SUMS "$stage" "$other/src/build/release/package" || same=0
  # Signatures hold the time of signing: the setup of the unsigned launcher is compared.
  make_setup "$build/launcher.exe" "$build/setup-unsigned" "$build/unsigned-$setup_name" ||
    die "the unsigned setup could not be built"
  cmp "$build/unsigned-$setup_name" "$other/out/$setup_name" || same=0
  echo "(signed: the zips and the setups differ by their signatures; compared the unsigned executables, the other files and the setup of the unsigned launcher)"
else
  cmp "$out/$name.zip" "$other/out/$name.zip" || same=0
  cmp "$out/$setup_name" "$other/out/$setup_name" || same=0
fi
[ "$same" = 1 ] || die "the two builds differ (the second one is kept in $other)"
rm -rf "$other"
echo "reproducible: the second build gave the same bytes (the package and the setup)"
