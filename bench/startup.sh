#!/usr/bin/env bash
# Start-up benchmark under wine64: the launcher with the sample skin against a program that
# only shows one layered window. Usage: bench/startup.sh [build-folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/win64}" && pwd)"
. "$root/scripts/wine-env.sh"
ensure_display
wine_prefix_ready
cmake --build "$build" --target launcher startup_bench floor_window >/dev/null
run="$(mktemp -d /tmp/launcher-bench.XXXXXX)"
trap 'rm -rf "$run"' EXIT
cp "$build/launcher.exe" "$build/floor_window.exe" "$run/"
cp -r "$root/skin/config.xml" "$root/skin/data" "$run/"
"$(wineserver_bin)" -p 2>/dev/null || true
"$WINELOADER" "$build/startup_bench.exe" "$(winepath -w "$run/launcher.exe" 2>/dev/null || echo "Z:$run/launcher.exe")" \
  "$(winepath -w "$run/floor_window.exe" 2>/dev/null || echo "Z:$run/floor_window.exe")" "${2:-5}"
