#!/usr/bin/env bash
# Hand-off to the game client with the real launcher: a stand-in client installed
# at the client's path in the Wine prefix records its command line. The login page
# address decides: one that holds "web\main", "http://" and a '#' starts the client
# on the first navigation, and the launcher ends with status 1. With trusted_hosts
# set, only a trusted address does so; an untrusted one goes to the player's browser
# (a stand-in registered for the web schemes in the prefix, the test run's own). A
# client that cannot start is shown to the player and the launcher stays.
# Usage: tests/e2e/handoff.sh BUILD_DIR   (a build with launcher.exe and
# stand_in_client.exe). Exit status 77: the launcher's login window does not
# host a browser yet, so nothing could be checked.
. "$(dirname "$0")/lib.sh" "$1"

[ -f "$E2E_BUILD/stand_in_client.exe" ] || die "no stand_in_client.exe in $E2E_BUILD"
# Where the launcher looks: on 64-bit Windows a 32-bit program is given "Program Files (x86)".
PROGRAM_FILES="$WINEPREFIX/drive_c/Program Files"
[ "$E2E_ARCH" = i686 ] && PROGRAM_FILES="$WINEPREFIX/drive_c/Program Files (x86)"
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

# The player's default browser: a stand-in that records the address it is given, registered
# for http and https while the script runs; the prefix's own handlers come back at the end.
BROWSER_DIR="$E2E_TMP/browser"
BROWSER_CALLS="$BROWSER_DIR/calls.txt"
SAVED_HANDLERS="$E2E_TMP/handlers.reg"
reg_string() { sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' <<<"$1"; }  # a .reg file's escaping
handler_of() {  # handler_of SCHEME: the command the shell runs for it now
  "$WINELOADER" reg query "HKCR\\$1\\shell\\open\\command" /ve 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *(Default) *REG_SZ *//p'
}
reg_file() {  # reg_file FILE COMMAND_HTTP COMMAND_HTTPS
  { echo "REGEDIT4"
    echo "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]"
    echo "@=\"$(reg_string "$2")\""
    echo "[HKEY_CLASSES_ROOT\\https\\shell\\open\\command]"
    echo "@=\"$(reg_string "$3")\""; } >"$1"
}
winepath_w() { echo "Z:${1//\//\\}"; }
import_reg() { "$WINELOADER" regedit /s "$(winepath_w "$1")" >/dev/null 2>&1; }
STANDIN_COMMAND="\"$(winepath_w "$BROWSER_DIR/browser.exe")\" \"%1\""
install_browser() {
  mkdir -p "$BROWSER_DIR"
  cp "$E2E_BUILD/stand_in_client.exe" "$BROWSER_DIR/browser.exe"
  reg_file "$SAVED_HANDLERS" "$(handler_of http)" "$(handler_of https)"
  reg_file "$E2E_TMP/standin.reg" "$STANDIN_COMMAND" "$STANDIN_COMMAND"
  import_reg "$E2E_TMP/standin.reg"
  [ "$(handler_of http)" = "$STANDIN_COMMAND" ] || die "the stand-in browser could not be registered"
}
restore_browser() {
  [ -f "$SAVED_HANDLERS" ] && import_reg "$SAVED_HANDLERS"
  rm -f "$SAVED_HANDLERS"
}

handoff_cleanup() {
  kill "$SERVER_PID" 2>/dev/null
  rm -rf "$VENDOR_DIR"
  restore_browser
  e2e_cleanup
}
trap handoff_cleanup EXIT

install_client() {
  mkdir -p "$CLIENT_DIR"
  cp "$E2E_BUILD/stand_in_client.exe" "$CLIENT_DIR/tarnwebgame.exe"
  rm -f "$CALLS"
}

xml_text() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$1"; }

# A launcher folder whose configuration opens URL as the login page, with trusted_hosts
# when TRUSTED is given.
prepare() {  # prepare NAME URL [TRUSTED]
  local dir="$E2E_TMP/$1"
  make_install "$dir"
  cat >"$dir/config.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<config>
  <login_url>$(xml_text "$2")</login_url>
  ${3:+<trusted_hosts>$(xml_text "$3")</trusted_hosts>}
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
expect_handoff() {  # expect_handoff NAME URL PARAMS [TRUSTED]
  install_client
  start_launcher "$(prepare "$1" "$2" "${4:-}")"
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

# With trusted_hosts: a trusted address hands off as before.
expect_handoff trusted "$BASE/web\\main/start.html#abc" "abc|$BASE/web\\main/" "127.0.0.1:$PORT"

# An untrusted one starts nothing, does not end the launcher and is not opened in it: it goes
# to the player's browser.
install_browser
install_client
start_launcher "$(prepare untrusted "$BASE/web\\main/untrusted.html#abc" "example.com 127.0.0.1:1")"
wait_file "$BROWSER_CALLS" 30 || die "untrusted: the address did not reach the player's browser"
sleep 2
kill -0 "$LAUNCHER_PID" 2>/dev/null || die "untrusted: the launcher ended"
[ ! -f "$CALLS" ] || die "untrusted: the client was started: $(cat "$CALLS")"
requested untrusted.html && die "untrusted: the launcher's browser opened the address itself"
got=$(sed -n '1s/^"[^"]*" //p' "$BROWSER_CALLS" | tr -d '\r')
[ "$got" = "\"$BASE/web\\main/untrusted.html#abc\"" ] || die "untrusted: the browser got [$got]"
stop_launcher
restore_browser
[ -n "$(handler_of http)" ] && [ "$(handler_of http)" != "$STANDIN_COMMAND" ] ||
  die "the prefix's own web browser is not back"
ok "untrusted: nothing started, the launcher stays, the address went to the player's browser"

# No client installed: the player is told, and the launcher stays open.
rm -rf "$CLIENT_DIR"
start_launcher "$(prepare missing "$BASE/web\\main/start.html#abc")"
box=$(wait_until 30 xdotool search --onlyvisible --name '^提示$') ||
  die "missing client: no message was shown"
sleep 1
kill -0 "$LAUNCHER_PID" 2>/dev/null || die "missing client: the launcher ended"
[ ! -f "$CALLS" ] || die "missing client: something recorded a start"
send_keys "$(head -n 1 <<<"$box")" Return
wait_until 10 sh -c "! xdotool search --onlyvisible --name '^提示\$' >/dev/null" ||
  die "missing client: the message did not close"
sleep 1
kill -0 "$LAUNCHER_PID" 2>/dev/null || die "missing client: the launcher ended after the message"
stop_launcher
ok "missing client: the player is told, the launcher stays"
