#!/usr/bin/env bash
# Builds the launcher and runs it with the sample skin: on your display if there is one,
# otherwise on a virtual one, saving a screenshot and saying where.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${LAUNCHER_BUILD:-$root/build}"
bash scripts/install-deps.sh
. scripts/wine-env.sh
# The build players get, under Debian's 32-bit Wine; the x86_64 one where the machine refuses
# 32-bit programs.
if runs_32bit_programs; then arch=i686 folder=win32
else
  arch=x86_64 folder=win64
  echo "This machine refuses 32-bit programs: showing the x86_64 build, not the shipped i686 one."
fi
export LAUNCHER_ARCH="$arch"
. scripts/wine-env.sh

cmake -S . -B "$build/$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/$folder" --target launcher

# Shipped as an operator would: the exe beside config.xml and the data folder.
run="$root/out/demo"
rm -rf "$run"
mkdir -p "$run"
cp "$build/$folder/launcher.exe" "$run/"
cp -r skin/config.xml skin/data "$run/"

# The sample pages, at the address config.xml names.
pages_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
  /usr/bin/python3 -m http.server 8765 --bind 127.0.0.1 --directory skin/pages >/dev/null 2>&1 &
  pages_pid=$!
fi
trap '[ -n "$pages_pid" ] && kill "$pages_pid" 2>/dev/null; true' EXIT

# Wine here has no HTML engine, so the launcher's page area stays white. The other half of
# what a player sees: the sample login page as an ordinary browser renders it, at the size of
# the launcher's browser (headless Chromium, as the page kit's test runs it).
key() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" skin/config.xml; }
page_url=$(key login_url)
page_shot="$run/login_page_in_a_browser.png"
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('$page_url')" 2>/dev/null && break
  sleep 0.1
done
profile="$(mktemp -d /tmp/demo-chromium.XXXXXX)"
timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --disable-dev-shm-usage \
  --user-data-dir="$profile" --virtual-time-budget=5000 --hide-scrollbars \
  --window-size="$(key login_browserctrl_width),$(key login_browserctrl_height)" \
  --screenshot="$page_shot" "$page_url" >/dev/null 2>&1 || true
rm -rf "$profile"
if [ -s "$page_shot" ]; then page_note="The sample login page as an ordinary browser renders it: $page_shot"
else page_note="The sample login page could not be rendered with chromium (scripts/install-deps.sh installs it)."; fi

virtual=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then virtual=1; unset DISPLAY; fi
ensure_display
wine_prefix_ready
cd "$run"
# The sample skin's texts are Chinese: run with a Chinese ANSI code page.
export LC_ALL=zh_CN.UTF-8
if [ "$virtual" = 0 ]; then
  echo "Starting the launcher on $DISPLAY; close it to end the demo. Its page area is white: Wine here has no HTML engine."
  echo "$page_note"
  "$WINELOADER" launcher.exe || true
else
  "$WINELOADER" launcher.exe &
  pid=$!
  sleep "${DEMO_SECONDS:-8}"
  import -window root "$run/screenshot.png"
  kill "$pid" 2>/dev/null || true
  "$(wineserver_bin)" -k 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  echo "No display here: ran on a virtual one. Screenshot: $run/screenshot.png (its page area is white: Wine here has no HTML engine)"
  echo "$page_note"
fi
