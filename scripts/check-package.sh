#!/usr/bin/env bash
# Checks a package made by scripts/release.sh against this checkout: the entries (sorted, the
# commit's time, fixed permissions, exactly the files that belong in it, byte-equal to the
# sources), SHA256SUMS, the version in both executables and the zip's name, the icon, and the
# signature: absent, or valid against the certificate given. The setup beside the zip: its
# version, icon and signature likewise (what it installs is checked under Wine by
# tests/e2e/installer.sh).
# Usage: scripts/check-package.sh ZIP [--icon FILE.ico] [--signed CERT.pem] [--native-skincheck FILE]
#   (the native skin checker of the same checkout must give the same --version)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zip="$(readlink -f "${1:?package zip}")"
shift
icon="$root/skin/data/main.ico"
ca=""
native=""
while [ $# -gt 0 ]; do
  case "$1" in
    --icon) icon="$2"; shift 2 ;;
    --signed) ca="$2"; shift 2 ;;
    --native-skincheck) native="$(readlink -f "$2")"; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

failures=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d /tmp/launcher-package.XXXXXX)"
trap 'rm -rf "$work"' EXIT

base="$(basename "$zip" .zip)"
[[ "$base" =~ ^launcher-(.+)-(win32|win64)$ ]] || { bad "$base is not launcher-<version>-win32"; exit 1; }
version="${BASH_REMATCH[1]}"
platform="${BASH_REMATCH[2]}"
project="$(sed -n 's/^project(launcher VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
if [[ "$version" =~ ^${project//./\\.}(-([0-9]+)-g[0-9a-f]{7}(-dirty)?)?$ ]]; then
  ok "version $version: the project's $project${BASH_REMATCH[1]:+ and the commit}"
  distance="${BASH_REMATCH[2]:-0}"
else
  bad "version $version does not follow the project's $project"
  distance=0
fi

# The entries themselves.
(cd "$root" && { git ls-files skin/config.xml skin/data kit | sed 's|^skin/||'
                 git ls-files 'docs/scale-*.png' 'docs/setup-*.png' | sed 's|^docs/||'
                 printf '%s\n' launcher.exe skincheck.exe operator-guide.md SHA256SUMS; } |
  LC_ALL=C sort) >"$work/expected"
python3 - "$zip" "$(git -C "$root" log -1 --format=%ct)" "$work/expected" <<'EOF' || failures=$((failures + 1))
import sys, time, zipfile
package, epoch, expected = zipfile.ZipFile(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
entries = package.infolist()
names = [e.filename for e in entries]
wanted = open(expected).read().split("\n")[:-1]
problems = []
if sorted(names) != sorted(wanted):
    problems.append("entries differ: missing %s, extra %s"
                    % (sorted(set(wanted) - set(names)), sorted(set(names) - set(wanted))))
if names != sorted(names):
    problems.append("entries are not sorted")
stamp = time.gmtime(max(epoch, 315532800))[:6]
stamp = stamp[:5] + (stamp[5] // 2 * 2,)  # zip times count in two seconds
for e in entries:
    mode = 0o100755 if e.filename.endswith(".exe") else 0o100644
    if e.date_time != stamp:
        problems.append("%s: time %s, not the commit's %s" % (e.filename, e.date_time, stamp))
    if e.external_attr >> 16 != mode or e.create_system != 3:
        problems.append("%s: mode %o" % (e.filename, e.external_attr >> 16))
    if e.extra:
        problems.append("%s: extra fields" % e.filename)
for p in problems[:10]:
    print("FAIL:", p)
if not problems:
    print("ok: %d entries, sorted, at the commit's time, modes 644/755" % len(entries))
sys.exit(1 if problems else 0)
EOF

mkdir -p "$work/files"
python3 -m zipfile -e "$zip" "$work/files" || { bad "cannot unpack"; exit 1; }
cd "$work/files" || exit 1
if sha256sum --strict --quiet -c SHA256SUMS; then ok "SHA256SUMS matches every file"; else bad "SHA256SUMS"; fi
listed="$(awk '{print $2}' SHA256SUMS | LC_ALL=C sort)"
[ "$listed" = "$(grep -vx SHA256SUMS "$work/expected")" ] && ok "SHA256SUMS lists every other file" ||
  bad "SHA256SUMS does not list exactly the package's other files"
differing=0
while read -r file; do
  case "$file" in
    launcher.exe | skincheck.exe | SHA256SUMS) ;;
    operator-guide.md | scale-*.png | setup-*.png) cmp -s "$file" "$root/docs/$file" || { bad "$file differs"; differing=1; } ;;
    kit/*) cmp -s "$file" "$root/$file" || { bad "$file differs"; differing=1; } ;;
    *) cmp -s "$file" "$root/skin/$file" || { bad "$file differs"; differing=1; } ;;
  esac
done <"$work/expected"
[ "$differing" = 0 ] && ok "the skin, the guide and the kit are the checkout's"

arch=i686
[ "$platform" = win64 ] && arch=x86_64
windres="$arch-w64-mingw32-windres"
"$windres" -i launcher.exe -O rc -o "$work/launcher.rc" 2>/dev/null || bad "cannot read launcher.exe's resources"
numbers="$(sed -E 's/^([0-9]+)\.([0-9]+)\.([0-9]+).*/\1, \2, \3/' <<<"$version"), $distance"
grep -q "VALUE \"FileVersion\", \"$version\"" "$work/launcher.rc" &&
  grep -q "VALUE \"ProductVersion\", \"$version\"" "$work/launcher.rc" &&
  grep -q "^ *FILEVERSION $numbers$" "$work/launcher.rc" &&
  ok "launcher.exe's version resource: $version ($numbers)" ||
  bad "launcher.exe's version resource: $(grep -E 'FILEVERSION|FileVersion' "$work/launcher.rc" | tr -s ' ')"
strings -a skincheck.exe | grep -xF "skincheck $version ($arch)" >/dev/null && ok "skincheck.exe --version: $version ($arch)" ||
  bad "skincheck.exe carries no 'skincheck $version ($arch)'"

for exe in launcher.exe skincheck.exe; do
  leaks="$(strings -a "$exe"; strings -a -el "$exe")"
  grep -F "$root" <<<"$leaks" >/dev/null && bad "$exe names the checkout's folder $root" ||
    ok "$exe names no folder of the checkout"
done

if [ -n "$native" ]; then
  said="$("$native" --version)"
  [ "$said" = "skincheck $version ($(uname -m))" ] && ok "native skincheck --version: $said" ||
    bad "native skincheck --version says '$said'"
fi

# The icon group in a program holds the icon file's images.
same_icon() {  # same_icon EXE
  wrestool -x -t 14 "$1" >"$work/icon.ico" 2>/dev/null
  python3 - "$work/icon.ico" "$icon" <<'EOF'
import struct, sys
def images(path):
    data = open(path, "rb").read()
    count = struct.unpack_from("<H", data, 4)[0] if len(data) >= 6 else 0
    entries = [struct.unpack_from("<BBBBHHII", data, 6 + 16 * i) for i in range(count)]
    return [(e[:6], data[e[7]:e[7] + e[6]]) for e in entries]
got, want = images(sys.argv[1]), images(sys.argv[2])
sys.exit(0 if got and got == want else 1)
EOF
}
same_icon launcher.exe && ok "launcher.exe's icon is $(basename "$icon")" || bad "launcher.exe's icon is not $icon"

# The setup beside the zip.
setup_name="launcher-$version-setup.exe"
[ "$platform" = win64 ] && setup_name="launcher-$version-win64-setup.exe"
setup="$(dirname "$zip")/$setup_name"
if [ -f "$setup" ]; then
  "$windres" -i "$setup" -O rc -o "$work/setup.rc" 2>/dev/null || bad "cannot read $setup_name's resources"
  grep -q "VALUE \"ProductVersion\", \"$version\"" "$work/setup.rc" &&
    grep -q "^ *FILEVERSION $numbers$" "$work/setup.rc" &&
    ok "$setup_name's version resource: $version ($numbers)" || bad "$setup_name's version resource"
  same_icon "$setup" && ok "$setup_name's icon is $(basename "$icon")" || bad "$setup_name's icon is not $icon"
else
  bad "no $setup_name beside the zip"
fi

for exe in launcher.exe skincheck.exe "$setup"; do
  [ -f "$exe" ] || continue
  if [ -n "$ca" ]; then
    osslsigncode verify -CAfile "$ca" -in "$exe" >"$work/verify.log" 2>&1 &&
      grep -q "Message digest algorithm  : SHA256" "$work/verify.log" &&
      ok "${exe##*/}: Authenticode SHA-256 signature valid against $(basename "$ca")" ||
      { bad "${exe##*/}: signature"; tail -n 5 "$work/verify.log"; }
  else
    "$arch-w64-mingw32-objdump" -p "$exe" | grep "^Entry 4 00000000 00000000 Security Directory" >/dev/null &&
      ok "${exe##*/}: unsigned" || bad "${exe##*/}: carries a signature"
  fi
done

[ "$failures" -eq 0 ]
