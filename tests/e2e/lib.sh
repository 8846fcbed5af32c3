# Shared by the end-to-end scripts: run the real launcher under Wine in a scratch folder.
# Usage in a script: . "$(dirname "$0")/lib.sh" "$1"   ($1 = the build folder, i686 or x86_64)
set -uo pipefail
E2E_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
E2E_BUILD="$(cd "${1:?build folder}" && pwd)"
# The build's architecture, i686 or x86_64.
E2E_ARCH="$(sed -n 's/^#define LAUNCHER_ARCH "\(.*\)"$/\1/p' "$E2E_BUILD/generated/Version.h")"
export LAUNCHER_ARCH="$E2E_ARCH"
. "$E2E_ROOT/scripts/wine-env.sh"
ensure_display
wine_prefix_ready

E2E_TMP="$(mktemp -d /tmp/launcher-e2e.XXXXXX)"
LAUNCHER_PID=""
E2E_FRESH_PREFIX=""
e2e_cleanup() {
  [ -n "$LAUNCHER_PID" ] && kill "$LAUNCHER_PID" 2>/dev/null
  if [ -n "$E2E_FRESH_PREFIX" ]; then
    WINEPREFIX="$E2E_FRESH_PREFIX" "$(wineserver_bin)" -k 2>/dev/null
    WINEPREFIX="$E2E_FRESH_PREFIX" "$(wineserver_bin)" -w 2>/dev/null
    rm -rf "$E2E_FRESH_PREFIX"
  fi
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Moves the rest of the script to a fresh prefix: a copy of the current one (which keeps nothing
# the script installs) with a Wine session of its own, removed at the end. Its desktop is a
# folder of its own, not the Linux home folder, and no shortcut made in it reaches the Linux menus.
# Sets E2E_USER_DIR, the Windows user's folder.
fresh_prefix() {
  "$(wineserver_bin)" -k 2>/dev/null
  "$(wineserver_bin)" -w 2>/dev/null
  E2E_FRESH_PREFIX="$(dirname "$WINEPREFIX")/fresh-prefix.$$"
  wine_prefix_clone "$WINEPREFIX" "$E2E_FRESH_PREFIX"
  export WINEPREFIX="$E2E_FRESH_PREFIX"
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
  E2E_USER_DIR="$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -n 1)"
  [ -n "$E2E_USER_DIR" ] || { echo "FAIL: the prefix has no user folder" >&2; exit 1; }
  if [ -L "$E2E_USER_DIR/Desktop" ]; then rm "$E2E_USER_DIR/Desktop" && mkdir "$E2E_USER_DIR/Desktop"; fi
  wine_new_session
}

die() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

# A scratch folder shipped like the product: launcher.exe, and optionally the sample skin.
make_install() {  # make_install DIR [skin]
  local dir="$1"
  mkdir -p "$dir"
  cp "$E2E_BUILD/launcher.exe" "$dir/"
  if [ "${2:-}" = skin ]; then cp -r "$E2E_ROOT/skin/config.xml" "$E2E_ROOT/skin/data" "$dir/"; fi
}

# Starts the launcher from DIR (its current directory) in the background.
start_launcher() {  # start_launcher DIR [exe]
  (cd "$1" && exec "$WINELOADER" "${2:-launcher.exe}") &
  LAUNCHER_PID=$!
}

# Runs CMD every tenth of a second until it succeeds or SECONDS have passed.
wait_until() {  # wait_until SECONDS CMD...
  local limit=$(( $1 * 10 ))
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The X id of a mapped window of the launcher; fails when there is none.
launcher_window() {
  local id
  id=$(xdotool search --onlyvisible --class "launcher.exe" 2>/dev/null | head -n 1)
  [ -n "$id" ] && echo "$id"
}

# Waits until the launcher has a window mapped; prints its X id.
wait_window() {  # wait_window [seconds]
  local id
  id=$(wait_until "${1:-20}" launcher_window) || return 1
  # Mapped is not yet ready for input: give the modal loop a moment.
  sleep 1
  echo "$id"
}

# Waits for the launcher to end; sets EXIT_STATUS to its exit status, or "timeout" (and
# kills it). Not for a command substitution: only this shell can wait for its child.
wait_exit() {  # wait_exit [seconds] [keep: leave it running after a timeout]
  local limit=$(( ${1:-20} * 10 ))
  EXIT_STATUS=timeout
  for _ in $(seq 1 "$limit"); do
    if ! kill -0 "$LAUNCHER_PID" 2>/dev/null; then
      wait "$LAUNCHER_PID"
      EXIT_STATUS=$?
      LAUNCHER_PID=""
      return 0
    fi
    sleep 0.1
  done
  [ "${2:-}" = keep ] && return 0
  kill "$LAUNCHER_PID" 2>/dev/null
  LAUNCHER_PID=""
}

# Sends keys to the window that has the keyboard focus in the launcher.
send_keys() {  # send_keys WINDOW KEY...
  local win="$1"; shift
  # No window manager on Xvfb: give the X focus directly.
  xdotool windowfocus "$win" >/dev/null 2>&1
  sleep 0.3
  xdotool key "$@"
}

# Presses keys until the launcher ends (the X focus can be lost to a short-lived window
# on a display without a window manager); then waits for the exit like wait_exit.
keys_until_exit() {  # keys_until_exit WINDOW KEY...
  local attempt
  for attempt in 1 2 3; do
    send_keys "$@"
    wait_exit 6 keep
    [ "$EXIT_STATUS" != timeout ] && return 0
  done
  wait_exit 1
}
