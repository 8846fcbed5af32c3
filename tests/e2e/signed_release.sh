#!/usr/bin/env bash
# The release command with a certificate: a throw-away self-signed one made here. The package
# of the build folder's architecture (with an icon of its own) is signed, its signatures hold
# against that certificate and no other, a byte changed after signing breaks them, the
# password shows nowhere, and the signed launcher starts with the package's sample skin under
# Wine and ends cleanly with Escape. The setup is signed too, and installed (in a fresh prefix)
# it writes the signed launcher and an uninstaller signed the same way.
# Usage: tests/e2e/signed_release.sh <build folder>
. "$(dirname "$0")/lib.sh" "$1"
root="$E2E_ROOT"
work="$E2E_TMP"

# The build folder is shared with the other end-to-end runs: give it back its usual icon.
restore_icon() {
  cmake -S "$root" -B "$E2E_BUILD" "-DLAUNCHER_ICON=$root/skin/data/main.ico" >/dev/null &&
    cmake --build "$E2E_BUILD" --target launcher >/dev/null
}
trap 'restore_icon; e2e_cleanup' EXIT

password="$(openssl rand -hex 16)"
export password
certificate() {  # certificate NAME: NAME.pem, NAME.key
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Launcher test signer $1" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
}
certificate signer || die "openssl could not make a certificate"
certificate stranger || die "openssl could not make a second certificate"
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -out "$work/signer.p12" \
  -passout env:password || die "openssl could not make the PKCS#12 file"
convert -size 32x32 xc:'#c03030' -define icon:auto-resize=32,16 "$work/brand.ico" || die "no icon"

arch="$E2E_ARCH"
case "$arch" in
  i686) platform=win32 ;;
  x86_64) platform=win64 ;;
  *) die "no architecture in $E2E_BUILD/generated/Version.h" ;;
esac

# An unsigned build to compare with, then the signed package.
bash "$root/scripts/release.sh" --arch "$arch" --build "$E2E_BUILD" --out "$work/unsigned" \
  --icon "$work/brand.ico" >"$work/unsigned.log" 2>&1 || { tail -n 20 "$work/unsigned.log"; die "unsigned release failed"; }
grep -q "^unsigned: " "$work/unsigned.log" && ok "without a certificate the command says the package is unsigned" ||
  die "no word that the package is unsigned"
LAUNCHER_SIGN_PKCS12="$work/signer.p12" LAUNCHER_SIGN_PASSWORD="$password" \
  bash "$root/scripts/release.sh" --arch "$arch" --build "$E2E_BUILD" --out "$work/signed" \
  --icon "$work/brand.ico" >"$work/signed.log" 2>&1 || { tail -n 20 "$work/signed.log"; die "signed release failed"; }
grep -q "^signed launcher.exe and skincheck.exe" "$work/signed.log" && ok "the command says it signed both" ||
  die "no word of signing: $(tail -n 3 "$work/signed.log")"
grep -qF "$password" "$work/signed.log" && die "the password was printed"
ok "the password is not printed"

# A PKCS#12 file without a password signs as well.
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -out "$work/open.p12" \
  -passout pass: || die "openssl could not make the PKCS#12 file without a password"
LAUNCHER_SIGN_PKCS12="$work/open.p12" LAUNCHER_SIGN_PASSWORD="" \
  bash "$root/scripts/release.sh" --arch "$arch" --build "$E2E_BUILD" --out "$work/open" \
  --icon "$work/brand.ico" >"$work/open.log" 2>&1 || { tail -n 5 "$work/open.log"; die "signing without a password failed"; }
python3 -m zipfile -e "$(ls "$work"/open/launcher-*-$platform.zip)" "$work/open-files"
osslsigncode verify -CAfile "$work/signer.pem" -in "$work/open-files/launcher.exe" >"$work/verify.log" 2>&1 ||
  die "signed without a password: $(tail -n 3 "$work/verify.log")"
ok "a certificate file without a password signs too"

zip="$(ls "$work"/signed/launcher-*-$platform.zip)"
bash "$root/scripts/check-package.sh" "$zip" --icon "$work/brand.ico" --signed "$work/signer.pem" ||
  die "the signed package"
dir="$work/package"
python3 -m zipfile -e "$zip" "$dir"
unsigned="$work/unsigned-files"
python3 -m zipfile -e "$(ls "$work"/unsigned/launcher-*-$platform.zip)" "$unsigned"

for exe in launcher.exe skincheck.exe; do
  osslsigncode verify -CAfile "$work/stranger.pem" -in "$dir/$exe" >"$work/verify.log" 2>&1 &&
    die "$exe: verified against a certificate that did not sign it"
  osslsigncode remove-signature -in "$dir/$exe" -out "$work/stripped-$exe" >/dev/null &&
    cmp -s "$work/stripped-$exe" "$unsigned/$exe" || die "$exe: differs from the unsigned build by more than the signature"
  # One byte of the program (the middle of the file, well before the signature) changed.
  cp "$dir/$exe" "$work/changed.exe"
  python3 -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[len(b) // 2] ^= 0xFF; open(p, "wb").write(b)' "$work/changed.exe"
  osslsigncode verify -CAfile "$work/signer.pem" -in "$work/changed.exe" >"$work/verify.log" 2>&1 &&
    die "$exe: verified after a byte was changed"
  grep -q MISMATCH "$work/verify.log" || die "$exe: the changed file failed for another reason: $(tail -n 3 "$work/verify.log")"
  ok "$exe: not valid against another certificate, nor after a byte changed; only the signature added"
done

# The signed programs run: the checker on the package's skin, the launcher with it.
version="$(basename "$zip" -$platform.zip)"
version="${version#launcher-}"
out="$(cd "$dir" && "$WINELOADER" skincheck.exe --version 2>/dev/null | tr -d '\r')"
[ "$out" = "skincheck $version ($arch)" ] && ok "signed skincheck.exe --version: $out" ||
  die "skincheck.exe --version printed '$out'"
(cd "$dir" && "$WINELOADER" skincheck.exe --codepage 936 . >"$work/skincheck.log" 2>&1) ||
  die "signed skincheck.exe on the sample skin: $(cat "$work/skincheck.log")"
ok "signed skincheck.exe finds the package's skin clean"

start_launcher "$dir"
win=$(wait_window 30) || die "the signed launcher showed no window"
ok "the signed launcher shows its window"
keys_until_exit "$win" Escape
[ "$EXIT_STATUS" = 0 ] || die "Escape should end the signed launcher with status 0, got $EXIT_STATUS"
ok "Escape ended the signed launcher (status 0)"

setup="$(ls "$work"/signed/launcher-*-setup.exe)"
grep -q "^signed $(basename "$setup") and the uninstaller it writes" "$work/signed.log" ||
  die "no word of the setup's signing"
osslsigncode verify -CAfile "$work/stranger.pem" -in "$setup" >"$work/verify.log" 2>&1 &&
  die "the setup: verified against a certificate that did not sign it"
fresh_prefix
"$WINELOADER" "$setup" /S '/D=C:\signed' 2>/dev/null || die "the signed setup: exit status $?"
installed="$WINEPREFIX/drive_c/signed"
cmp -s "$installed/launcher.exe" "$dir/launcher.exe" || die "the setup installed another launcher.exe than the package's"
osslsigncode verify -CAfile "$work/signer.pem" -in "$installed/uninstall.exe" >"$work/verify.log" 2>&1 &&
  grep -q "Message digest algorithm  : SHA256" "$work/verify.log" ||
  die "the uninstaller the setup wrote: $(tail -n 3 "$work/verify.log")"
osslsigncode verify -CAfile "$work/stranger.pem" -in "$installed/uninstall.exe" >"$work/verify.log" 2>&1 &&
  die "the uninstaller: verified against a certificate that did not sign it"
ok "the signed setup installs the signed launcher and an uninstaller signed by the same certificate"
