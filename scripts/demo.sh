#!/usr/bin/env bash
# Builds the launcher and runs it with the sample skin: on your display if there is one,
# otherwise on a virtual one, saving a screenshot and saying where.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${LAUNCHER_BUILD:-$root/build}"
bash scripts/install-deps.sh
. scripts/wine-env.sh

cmake -S . -B "$build/win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/win64" --target launcher

# Shipped as an operator would: the exe beside config.xml and the data folder.
run="$root/out/demo"
rm -rf "$run"
mkdir -p "$run"
cp "$build/win64/launcher.exe" "$run/"
cp -r skin/config.xml skin/data "$run/"

# The sample pages, at the address config.xml names.
pages_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
  /usr/bin/python3 -m http.server 8765 --bind 127.0.0.1 --directory skin/pages >/dev/null 2>&1 &
  pages_pid=$!
fi
trap '[ -n "$pages_pid" ] && kill "$pages_pid" 2>/dev/null; true' EXIT

virtual=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then virtual=1; unset DISPLAY; fi
ensure_display
wine_prefix_ready
cd "$run"
# The sample skin's texts are Chinese: run with a Chinese ANSI code page.
export LC_ALL=zh_CN.UTF-8
if [ "$virtual" = 0 ]; then
  echo "Starting the launcher on $DISPLAY; close it to end the demo."
  "$WINELOADER" launcher.exe || true
else
  "$WINELOADER" launcher.exe &
  pid=$!
  sleep "${DEMO_SECONDS:-8}"
  import -window root "$run/screenshot.png"
  kill "$pid" 2>/dev/null || true
  "$(wineserver_bin)" -k 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  echo "No display here: ran on a virtual one. Screenshot: $run/screenshot.png"
fi
