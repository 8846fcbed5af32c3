#!/usr/bin/env bash
# Start-up benchmark under Wine (the build folder's architecture; the i686 build by default): the launcher with the sample skin against the two floors (one
# layered window; one layered window with a browser opening the same address), alternating, with
# the sample pages served on a local port. With a profile build folder (configured with
# -DLAUNCHER_STARTUP_PROFILE=ON) it also prints one run's start-up profile.
# Usage: bench/startup.sh [build-folder] [runs] [profile-build-folder]
# Prints key=value lines (see bench/win/startup_bench.cpp).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/win32}" && pwd)"
runs="${2:-7}"
profile="${3:-}"
. "$root/scripts/wine-env.sh"
ensure_display
wine_prefix_ready
cmake --build "$build" --target launcher startup_bench floor_window floor_browser >/dev/null
[ -n "$profile" ] && cmake --build "$profile" --target launcher >/dev/null

run="$(mktemp -d /tmp/launcher-bench.XXXXXX)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT
. "$root/bench/lib.sh"
bench_serve_pages
server="$BENCH_SERVER_PID"
bench_install "$run" "$build" "$profile"

"$(wineserver_bin)" -p 2>/dev/null || true
win() { winepath -w "$1" 2>/dev/null || echo "Z:$1"; }
"$WINELOADER" "$build/startup_bench.exe" compare "$runs" "$BENCH_URL" "$(win "$run/launcher/launcher.exe")" \
  "$(win "$run/floor/floor_window.exe")" "$(win "$run/floor/floor_browser.exe")" | tr -d '\r'
if [ -n "$profile" ]; then
  "$WINELOADER" "$build/startup_bench.exe" profile "$(win "$run/profile/launcher.exe")" \
    "$(win "$run/profile.txt")" | tr -d '\r'
fi
