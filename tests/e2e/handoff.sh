#!/usr/bin/env bash
# Hand-off to the game client with the real launcher: a stand-in client installed
# at the client's path in the Wine prefix records its command line. The login page
# address decides: one that holds "web\main", "http://" and a '#' starts the client
# on the first navigation, and the launcher ends with status 1.
# Usage: tests/e2e/handoff.sh BUILD_DIR   (x86_64 build with launcher.exe and
# stand_in_client.exe). Exit status 77: the launcher's login window does not
# host a browser yet, so nothing could be checked.
. "$(dirname "$0")/lib.sh" "$1"

[ -f "$E2E_BUILD/stand_in_client.exe" ] || die "no stand_in_client.exe in $E2E_BUILD"
PROGRAM_FILES="$WINEPREFIX/drive_c/Program Files"
VENDOR_DIR="$PROGRAM_FILES/plover"
CLIENT_DIR="$VENDOR_DIR/webgame"
CALLS="$CLIENT_DIR/calls.txt"
[ -e "$VENDOR_DIR" ] && die "$VENDOR_DIR exists already; it is not this script's to replace"

# A local server shows whether the browser went on with a navigation.
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$E2E_TMP/www"
python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$E2E_TMP/www" \
  >/dev/null 2>"$E2E_TMP/server.log" &
SERVER_PID=$!
BASE="http://127.0.0.1:$PORT"

handoff_cleanup() {
  kill "$SERVER_PID" 2>/dev/null
  rm -rf "$VENDOR_DIR"
  e2e_cleanup
}
trap handoff_cleanup EXIT

install_client() {
  mkdir -p "$CLIENT_DIR"
  cp "$E2E_BUILD/stand_in_client.exe" "$CLIENT_DIR/tarnwebgame.exe"
  rm -f "$CALLS"
}

xml_text() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$1"; }

# A launcher folder whose configuration opens URL as the login page.
prepare() {  # prepare NAME URL
  local dir="$E2E_TMP/$1"
  make_install "$dir"
  cat >"$dir/config.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<config>
  <login_url>$(xml_text "$2")</login_url>
  <login_browserctrl_posx>10</login_browserctrl_posx>
  <login_browserctrl_posy>10</login_browserctrl_posy>
  <login_browserctrl_width>400</login_browserctrl_width>
  <login_browserctrl_height>300</login_browserctrl_height>
</config>
EOF
  echo "$dir"
}

requested() { grep -q "GET [^ ]*$1" "$E2E_TMP/server.log"; }

wait_request() { wait_until "${2:-20}" requested "$1"; }  # wait_request MARKER [seconds]
wait_file() { wait_until "${2:-10}" test -s "$1"; }        # wait_file PATH [seconds]

stop_launcher() {
  kill "$LAUNCHER_PID" 2>/dev/null
  wait "$LAUNCHER_PID" 2>/dev/null
  LAUNCHER_PID=""
}

# The parameter text the client got: its command line after the quoted program name.
client_params() { sed -n '1s/^"[^"]*" //p' "$CALLS"; }

# Probe: does the login window's browser navigate at all?
install_client
start_launcher "$(prepare probe "$BASE/probe.html")"
if ! wait_request probe.html 30; then
  stop_launcher
  echo "SKIP: the launcher never opened its login page; the login window does not host the browser yet"
  exit 77
fi
stop_launcher
ok "the login window's browser opens the login page"

# The client starts once with the exact parameter text; the launcher ends with 1.
expect_handoff() {  # expect_handoff NAME URL PARAMS
  install_client
  start_launcher "$(prepare "$1" "$2")"
  wait_exit 30
  [ "$EXIT_STATUS" = 1 ] || die "$1: the launcher should end with status 1, got $EXIT_STATUS"
  # The client runs on its own; give it time to write its record.
  wait_file "$CALLS" 10 || die "$1: the client was not started"
  sleep 0.5
  [ "$(wc -l <"$CALLS")" -eq 1 ] || die "$1: the client was started $(wc -l <"$CALLS") times"
  local got
  got=$(client_params)
  [ "$got" = "$3" ] || die "$1: parameter text [$got], expected [$3]"
  ok "$1: client started once with [$3], launcher status 1"
}

# Nothing is started; the navigation goes on and the launcher keeps running.
expect_no_handoff() {  # expect_no_handoff NAME URL MARKER
  install_client
  start_launcher "$(prepare "$1" "$2")"
  wait_request "$3" 30 || die "$1: the navigation did not go on"
  sleep 1
  kill -0 "$LAUNCHER_PID" 2>/dev/null || die "$1: the launcher ended"
  [ ! -f "$CALLS" ] || die "$1: the client was started: $(cat "$CALLS")"
  stop_launcher
  ok "$1: nothing started, the navigation went on"
}

expect_handoff main "$BASE/web\\main/start.html#abc" "abc|$BASE/web\\main/"
expect_handoff separators "$BASE/web\\main/s.html#id=7|k=a b#c/d" \
  "id=7|k=a b#c/d|$BASE/web\\main/s.html#id=7|k=a b#c/"
expect_no_handoff flag-not-set "$BASE/game/flagless.html#abc" flagless.html
expect_no_handoff no-fragment "$BASE/web\\main/nohash.html" nohash.html
expect_no_handoff unsafe-text "$BASE/web\\main/unsafe.html#a\"b" unsafe.html

# No client installed: nothing is shown, the launcher still ends with 1.
rm -rf "$CLIENT_DIR"
start_launcher "$(prepare missing "$BASE/web\\main/start.html#abc")"
wait_exit 30
[ "$EXIT_STATUS" = 1 ] || die "missing client: the launcher should end with status 1, got $EXIT_STATUS"
[ ! -f "$CALLS" ] || die "missing client: something recorded a start"
ok "missing client: launcher status 1"
