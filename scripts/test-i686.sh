#!/usr/bin/env bash
# The shipped product, run: the end-to-end scripts of tests/e2e against the i686 release
# build, under a Wine that runs 32-bit Windows programs inside a 64-bit process
# (scripts/wow64-wine.sh builds it once; the first build takes hours). Uses a Wine prefix
# of its own (build/wine-prefix-i686). Ends with one summary line "N passed, N failed".
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${LAUNCHER_BUILD:-$root/build}"
jobs="${JOBS:-2}"

bash scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }
winebin=$(bash scripts/wow64-wine.sh | tail -n 1)
[ -x "$winebin/wine" ] || { echo "no wow64 Wine (scripts/wow64-wine.sh)"; echo "0 passed, 1 failed"; exit 1; }
export LAUNCHER_WINELOADER="$winebin/wine" LAUNCHER_WINESERVER="$winebin/wineserver"
# Not the x86_64 runs' prefix: a prefix belongs to one Wine.
export LAUNCHER_WINEPREFIX="$build/wine-prefix-i686"
. scripts/wine-env.sh

passed=0
failed=0
failures=()
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); failures+=("$1"); }
section() { printf '\n==== %s\n' "$*"; }

section "i686 release build (launcher, stand-in client, Windows skin checker)"
# Tests on, for the stand-in client; only the programs the scripts run are built.
if cmake -S . -B "$build/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake \
     -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON >/dev/null &&
   cmake --build "$build/win32" -j "$jobs" --target launcher stand_in_client skincheck &&
   # The skin checker script compares the Windows tool with the native one.
   cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLAUNCHER_TESTS=ON >/dev/null &&
   cmake --build "$build/native" -j "$jobs" --target skincheck; then
  file -b "$build/win32/launcher.exe"
else
  fail "i686 build"
fi

if [ "$failed" -eq 0 ]; then
  section "end-to-end runs of the i686 launcher under $("$WINELOADER" --version 2>/dev/null) (wow64)"
  ensure_display
  wine_prefix_ready
  # A fresh Wine session, not one begun by wineboot (as in scripts/test-all.sh).
  wine_new_session
  for script in tests/e2e/*.sh; do
    name=$(basename "$script" .sh)
    # lib.sh is the scripts' helpers; the page kit runs in a browser, without Wine or build.
    case "$name" in lib | page_kit) continue ;; esac
    log="$build/e2e-i686-$name.log"
    if bash "$script" "$build/win32" >"$log" 2>&1; then
      echo "PASS $script"
      pass
    else
      echo "FAIL $script"
      tail -n 30 "$log"
      fail "$script"
    fi
  done
  "$(wineserver_bin)" -k 2>/dev/null
fi

[ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
echo
[ "$failed" -gt 0 ] && printf 'failed: %s\n' "${failures[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
