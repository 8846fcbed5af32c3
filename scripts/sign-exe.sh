#!/usr/bin/env bash
# Signs one Windows executable with the release's certificate (Authenticode SHA-256), from the
# environment that scripts/release.sh describes (LAUNCHER_SIGN_PKCS12, LAUNCHER_SIGN_PASSWORD,
# LAUNCHER_SIGN_TIMESTAMP); nothing of it is printed.
# Usage: scripts/sign-exe.sh IN [OUT]   (without OUT, IN is signed in place)
set -euo pipefail
in="${1:?executable}"
out="${2:-$1}"
[ -f "${LAUNCHER_SIGN_PKCS12:-}" ] || { echo "sign-exe: LAUNCHER_SIGN_PKCS12 names no file" >&2; exit 1; }
timestamp=()
[ -n "${LAUNCHER_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$LAUNCHER_SIGN_TIMESTAMP")
signed="$out.signing.$$"
trap 'rm -f "$signed"' EXIT
sign() {
  osslsigncode sign -pkcs12 "$LAUNCHER_SIGN_PKCS12" "$@" -h sha256 "${timestamp[@]}" \
    -in "$in" -out "$signed" >/dev/null || { echo "sign-exe: signing $(basename "$in") failed" >&2; exit 1; }
}
# The password goes through a pipe, never on a command line or into a file; osslsigncode
# refuses an empty one there and takes none for a file without a password.
if [ -n "${LAUNCHER_SIGN_PASSWORD:-}" ]; then
  sign -readpass <(printf '%s' "$LAUNCHER_SIGN_PASSWORD")
else
  sign
fi
chmod --reference="$in" "$signed"
mv -f "$signed" "$out"
