#!/usr/bin/env bash
# The real launcher with the English sample skin (skin-en) under a Western code page: the login
# window shows the skin's English background, the minimise button its English tip, and the
# close button asks its English question under the English caption, and no window is ever
# captioned with the built-in "提示". Screenshots of the three are kept in the build folder
# (e2e-en-login-*.png). The game window's question, tray tip and tray menu are the Windows
# test's (EnglishGameWindow in test_game_commands), the error page error_page.sh's.
# Wine draws the question's caption itself here (X11 driver "Decorated" off, for this run
# only): there is no window manager to draw it.
. "$(dirname "$0")/lib.sh" "$1"

export LC_ALL=C.UTF-8 LANG=C.UTF-8
skin="$E2E_ROOT/skin-en"
cfg() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$skin/config.xml" | head -n 1; }

decorated() {  # decorated on|off: whether the window manager, not Wine, draws the captions
  local key='HKCU\Software\Wine\X11 Driver'
  if [ "$1" = off ]; then "$WINELOADER" reg add "$key" /v Decorated /t REG_SZ /d N /f
  else "$WINELOADER" reg delete "$key" /v Decorated /f; fi >/dev/null 2>&1
  # No wait for the server to end: in the test command's slots it stays (wine_new_session), and
  # reg has written the value to it when it returns.
}
trap 'decorated on; e2e_cleanup' EXIT
decorated off

shot() { import -window root "$1"; }
titled_window() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$id" ] && echo "$id"
}
builtin_caption_shown() { titled_window "提示" >/dev/null; }
tip_shown() { [ "$(xdotool search --onlyvisible --class launcher.exe 2>/dev/null | wc -l)" -ge 3 ]; }
caption="$(cfg message_caption)"

dir="$E2E_TMP/english"
mkdir -p "$dir"
cp "$E2E_BUILD/launcher.exe" "$dir/"
cp -r "$skin/config.xml" "$skin/data" "$dir/"
start_launcher "$dir"
FRAME=$(wait_window 30) || die "no login window appeared"
eval "$(xdotool getwindowgeometry --shell "$FRAME")"
OX=$X; OY=$Y
[ "$WIDTH" = 860 ] && [ "$HEIGHT" = 560 ] || die "the frame should take the image's 860 x 560, got $WIDTH x $HEIGHT"
for id in $(xdotool search --onlyvisible --class launcher.exe); do
  xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q "window id" && FRAME=$id
done

# The header with the game's English name, opaque in the image, as the image has it.
convert "$skin/data/$(cfg login_bg)" -crop 200x28+56+26 +repage -alpha off "$E2E_TMP/name.png"
name_shown() {
  shot "$E2E_TMP/now.png"
  convert "$E2E_TMP/now.png" -crop "200x28+$((OX + 56))+$((OY + 26))" +repage "$E2E_TMP/shown.png"
  [ "$(compare -metric AE "$E2E_TMP/shown.png" "$E2E_TMP/name.png" null: 2>&1)" = 0 ]
}
wait_until 15 name_shown || die "the login window should show the English skin's header"
cp "$E2E_TMP/now.png" "$E2E_BUILD/e2e-en-login.png"
ok "the login window shows the English skin: $E2E_BUILD/e2e-en-login.png"

# The minimise button's tip: a press activates the window (dragged off, it clicks nothing),
# then the cursor rests on the button.
mx=$((OX + $(cfg login_minibtn_posx) + $(cfg login_minibtn_width) / 2))
my=$((OY + $(cfg login_minibtn_posy) + $(cfg login_minibtn_height) / 2))
xdotool mousemove "$mx" "$my"; sleep 0.3
xdotool mousedown 1; sleep 0.3
xdotool mousemove $((OX + 400)) $((OY + 30)); sleep 0.3
xdotool mouseup 1; sleep 0.5
xdotool mousemove "$mx" "$my"; sleep 0.2; xdotool mousemove $((mx + 1)) "$my"
wait_until 6 tip_shown || die "resting on the minimise button should show its tip"
sleep 0.5
shot "$E2E_BUILD/e2e-en-login-tip.png"
ok "the minimise button's tip shows: $E2E_BUILD/e2e-en-login-tip.png"

# The close question, under the skin's caption.
cx=$((OX + $(cfg login_closebtn_posx) + $(cfg login_closebtn_width) / 2))
cy=$((OY + $(cfg login_closebtn_posy) + $(cfg login_closebtn_height) / 2))
box=""
for attempt in 1 2 3; do
  xdotool mousemove "$cx" "$cy" click 1
  box=$(wait_until 5 titled_window "$caption") && break
done
[ -n "$box" ] || die "the close button should ask, under the caption \"$caption\""
builtin_caption_shown && die "no window should be captioned 提示"
sleep 0.5
shot "$E2E_BUILD/e2e-en-login-question.png"
ok "the close button asks under \"$caption\": $E2E_BUILD/e2e-en-login-question.png"
for attempt in 1 2 3; do
  send_keys "$box" Escape
  wait_until 3 bash -c "! xdotool search --onlyvisible --name '^$caption\$' >/dev/null 2>&1" && break
done
kill -0 "$LAUNCHER_PID" 2>/dev/null || die "Cancel should leave the launcher running"
ok "Cancel keeps the launcher running"

keys_until_exit "$FRAME" Escape
[ "$EXIT_STATUS" = 0 ] || die "Escape should end the launcher with status 0, got $EXIT_STATUS"
ok "Escape ends the launcher (status 0)"
