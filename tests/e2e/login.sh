#!/usr/bin/env bash
# The login window of the real launcher with the sample skin, as a player sees and uses it:
# button faces read back from the screen (normal, hover, pressed, dragged off), the close
# question (Cancel keeps running, OK ends with status 1), Enter and Tab, Escape; and a start
# with an empty config.xml (a notice, then status 2) and one without the data folder. Keeps
# screenshots of the login screen with the question and with a tip in the build folder
# (e2e-login-*.png).
# Minimising is checked by the Windows test: with no window manager on this display, Wine
# leaves a minimised window on the screen.
# Keys and activation follow the foreground window, which every program of one Wine prefix
# shares whatever its display: when other Wine programs run at the same time, give this
# script a prefix of its own (LAUNCHER_WINEPREFIX).
. "$(dirname "$0")/lib.sh" "$1"

# A Western ANSI code page: the built-in Chinese texts must still come out right.
export LC_ALL=C.UTF-8 LANG=C.UTF-8

cfg() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$E2E_ROOT/skin/config.xml" | head -n 1; }

shot() { import -window root "$1"; }

# region_is SHOT X Y W H IMAGE: the screen region shows exactly the image.
region_is() {
  local diff
  convert "$1" -crop "$4x$5+$2+$3" +repage "$E2E_TMP/region.png"
  diff=$(compare -metric AE "$E2E_TMP/region.png" "$6" null: 2>&1)
  [ "$diff" = 0 ] && return 0
  # Kept for a look when a check fails.
  cp "$1" "$E2E_BUILD/e2e-login-last-mismatch.png"
  return 1
}

# The launcher's visible top-level windows (X ids).
visible_windows() { xdotool search --onlyvisible --class launcher.exe 2>/dev/null; }

# The X id of a visible window with the given title; fails when there is none.
titled_window() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$id" ] && echo "$id"
}
no_titled_window() { ! titled_window "$1" >/dev/null; }

# Waits for a visible window with the given title; prints its X id.
wait_title() { wait_until "${2:-10}" titled_window "$1"; }  # wait_title TITLE [seconds]
# Waits until no visible window has the title.
wait_no_title() { wait_until "${2:-10}" no_titled_window "$1"; }  # wait_no_title TITLE [seconds]

question_title="提示"
data="$E2E_ROOT/skin/data"
mini_x=$(cfg login_minibtn_posx); mini_y=$(cfg login_minibtn_posy)
mini_w=$(cfg login_minibtn_width); mini_h=$(cfg login_minibtn_height)
close_x=$(cfg login_closebtn_posx); close_y=$(cfg login_closebtn_posy)
close_w=$(cfg login_closebtn_width); close_h=$(cfg login_closebtn_height)

# Starts the sample-skin launcher; sets FRAME (the login window's X id) and the frame's
# origin OX, OY.
start_sample() {
  local dir="$E2E_TMP/sample$1" geometry
  make_install "$dir" skin
  start_launcher "$dir"
  FRAME=$(wait_window 30) || die "no login window appeared"
  geometry=$(xdotool getwindowgeometry --shell "$FRAME")
  OX=$(echo "$geometry" | sed -n 's/^X=//p'); OY=$(echo "$geometry" | sed -n 's/^Y=//p')
  local w h
  w=$(echo "$geometry" | sed -n 's/^WIDTH=//p'); h=$(echo "$geometry" | sed -n 's/^HEIGHT=//p')
  [ "$w" = 860 ] && [ "$h" = 560 ] || die "the frame should take the image's 860 x 560, got $w x $h"
  # The login window is the one its background window owns (a transient X window).
  local id
  for id in $(visible_windows); do
    xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q "window id" && FRAME=$id
  done
  # Let the page area and the buttons finish painting.
  sleep 1
}

button_centre() {  # button_centre mini|close -> "x y" on the screen
  if [ "$1" = mini ]; then echo "$((OX + mini_x + mini_w / 2)) $((OY + mini_y + mini_h / 2))"
  else echo "$((OX + close_x + close_w / 2)) $((OY + close_y + close_h / 2))"; fi
}

mini_shows() { region_is "$1" $((OX + mini_x)) $((OY + mini_y)) "$mini_w" "$mini_h" "$data/$2"; }
close_shows() { region_is "$1" $((OX + close_x)) $((OY + close_y)) "$close_w" "$close_h" "$data/$2"; }

# soon_shows mini|close IMAGE: the button shows the image within a few seconds (Wine on a
# busy machine can take a moment to paint).
soon_shows() {
  local attempt
  for attempt in $(seq 1 15); do
    shot "$E2E_TMP/now.png"
    "${1}_shows" "$E2E_TMP/now.png" "$2" && return 0
    sleep 0.2
  done
  return 1
}

# soon_focused mini|close IMAGE: the button, focused from the keyboard, soon shows the image
# inside its focus rectangle, which (drawn 3 px in, as Wine always shows keyboard cues) makes
# the whole differ from the image.
soon_focused() {
  local attempt x=$((OX + close_x)) y=$((OY + close_y)) w=$close_w h=$close_h
  [ "$1" = mini ] && { x=$((OX + mini_x)); y=$((OY + mini_y)); w=$mini_w; h=$mini_h; }
  convert "$data/$2" -crop "$((w - 8))x$((h - 8))+4+4" +repage "$E2E_TMP/inner.png"
  for attempt in $(seq 1 15); do
    shot "$E2E_TMP/now.png"
    region_is "$E2E_TMP/now.png" $((x + 4)) $((y + 4)) $((w - 8)) $((h - 8)) "$E2E_TMP/inner.png" &&
      ! region_is "$E2E_TMP/now.png" "$x" "$y" "$w" "$h" "$data/$2" && return 0
    sleep 0.2
  done
  return 1
}

# answer BOX ok|cancel: clicks the answer (the two buttons sit side by side, centred, near
# the bottom of the box); keys are the fallback, as the X focus is unreliable here.
answer() {
  local x y w h key=Escape dx=52
  eval "$(xdotool getwindowgeometry --shell "$1" | sed 's/^/local /')"
  x=$X; y=$Y; w=$WIDTH; h=$HEIGHT
  [ "$2" = ok ] && { key=Return; dx=-48; }
  xdotool mousemove $((x + w / 2 + dx)) $((y + h - 22)) click 1
  for _ in 1 2 3; do
    wait_no_title "$question_title" 5 && return 0
    kill -0 "$LAUNCHER_PID" 2>/dev/null || return 0
    send_keys "$1" "$key"
  done
  return 1
}

# Clicks the close button until the question shows; prints the question's X id.
ask_to_close() {
  local cx cy attempt box
  read -r cx cy <<<"$(button_centre close)"
  for attempt in 1 2 3; do
    xdotool mousemove "$cx" "$cy" click 1
    box=$(wait_title "$question_title" 5) && { echo "$box"; return 0; }
  done
  return 1
}

# --- Run 1: faces, the question answered Cancel, Enter and Escape with the focus on a button
start_sample 1
soon_shows mini "$(cfg login_minibtn_normal)" ||
  die "the minimise button should show its normal image at its configured place"
soon_shows close "$(cfg login_closebtn_normal)" ||
  die "the close button should show its normal image at its configured place"
ok "both buttons show their normal images at their configured places"
cp "$E2E_TMP/now.png" "$E2E_BUILD/e2e-login-screen.png"
ok "screenshot kept: $E2E_BUILD/e2e-login-screen.png"

read -r mx my <<<"$(button_centre mini)"
xdotool mousemove "$mx" "$my"; sleep 0.2; xdotool mousemove $((mx + 1)) "$my"
soon_shows mini "$(cfg login_minibtn_over)" || die "hovering should show the hover image"
close_shows "$E2E_TMP/now.png" "$(cfg login_closebtn_normal)" || die "the other button keeps its normal image"
ok "hover image under the cursor"

read -r cx cy <<<"$(button_centre close)"
xdotool mousemove "$cx" "$cy"; sleep 0.3; xdotool mousemove $((cx + 1)) "$cy"
soon_shows close "$(cfg login_closebtn_over)" || die "the close button should show its hover image"
soon_shows mini "$(cfg login_minibtn_normal)" || die "leaving should end the hover image"
# The first press also activates the window; without a window manager Wine may move the
# focus meanwhile, which cancels that press (as losing the focus should): press again then.
for attempt in 1 2 3; do
  xdotool mousemove "$cx" "$cy" mousedown 1
  soon_shows close "$(cfg login_closebtn_down)" && break
  xdotool mousemove $((OX + 400)) $((OY + 30)) mouseup 1; sleep 0.5
done
close_shows "$E2E_TMP/now.png" "$(cfg login_closebtn_down)" || die "pressing should show the pressed image"
# Dragged off the button the pushed look goes; released there, nothing is clicked.
xdotool mousemove $((OX + 400)) $((OY + 30))
soon_shows close "$(cfg login_closebtn_normal)" || die "dragged off, the button should look normal"
xdotool mouseup 1; sleep 1
wait_title "$question_title" 1 >/dev/null && die "a release off the button must not click it"
ok "pressed image while held; dragged off it looks normal and the release clicks nothing"

box=$(ask_to_close) || die "the close button should ask first"
ok "the close button asks, with the caption \"$question_title\" under a Western code page"
shot "$E2E_BUILD/e2e-login-question.png"
answer "$box" cancel || die "Cancel should close the question"
sleep 1
kill -0 "$LAUNCHER_PID" 2>/dev/null || die "Cancel should leave the launcher running"
[ "$(visible_windows | wc -l)" -ge 2 ] || die "Cancel should leave both windows shown"
ok "Cancel keeps the launcher as it was"

# The click left the focus on the close button: Enter presses it, as Space would.
send_keys "$FRAME" Return
box=$(wait_title "$question_title" 5) || die "Enter should press the focused close button"
answer "$box" cancel || die "Cancel should close the question"
sleep 1
kill -0 "$LAUNCHER_PID" 2>/dev/null || die "Enter should not end the launcher"
ok "Enter presses the focused close button, which asks"

send_keys "$FRAME" Tab
soon_focused mini "$(cfg login_minibtn_over)" ||
  die "Tab should take the focus round to the minimise button, which shows its hover face"
soon_shows close "$(cfg login_closebtn_normal)" || die "the close button should look normal again"
ok "Tab goes round to the minimise button, which shows its focus face and rectangle"

keys_until_exit "$FRAME" Escape
[ "$EXIT_STATUS" = 0 ] || die "Escape should end the launcher with status 0, got $EXIT_STATUS"
ok "Escape ends the launcher (status 0)"

# --- Run 2: tips; the question answered OK ends the process with status 1 ----------------
start_sample 2
# Tips show in the active window only: a press on a button makes the login window active
# (dragged off, the press clicks nothing); resting on the button then shows its tip.
read -r mx my <<<"$(button_centre mini)"
xdotool mousemove "$mx" "$my"; sleep 0.3
xdotool mousedown 1; sleep 0.3
xdotool mousemove $((OX + 400)) $((OY + 30)); sleep 0.3
xdotool mouseup 1; sleep 0.5
xdotool mousemove "$mx" "$my"; sleep 0.2; xdotool mousemove $((mx + 1)) "$my"
tip_shown() { [ "$(visible_windows | wc -l)" -ge 3 ]; }
wait_until 6 tip_shown || die "resting on the minimise button should show its tip"
shot "$E2E_BUILD/e2e-login-tip.png"
ok "the tip shows while the cursor rests on a button"

box=$(ask_to_close) || die "the close button should ask first"
answer "$box" ok
wait_exit 10
[ "$EXIT_STATUS" = 1 ] || die "OK should end the launcher with status 1, got $EXIT_STATUS"
ok "OK ends the launcher with status 1"

# --- Run 3: an empty config.xml: the player is told; closing the notice ends the launcher ---
dir="$E2E_TMP/empty-config"
make_install "$dir"
: >"$dir/config.xml"
start_launcher "$dir"
win=$(wait_title "$question_title" 30) || die "empty config.xml: no notice appeared"
keys_until_exit "$win" Return
[ "$EXIT_STATUS" = 2 ] || die "empty config.xml: closing the notice should end the launcher with status 2, got $EXIT_STATUS"
ok "empty config.xml: the player is told and the launcher ends (status 2)"

# --- Run 4: no data folder: the page area and two plain buttons over nothing --------------
dir="$E2E_TMP/no-data"
make_install "$dir"
cp "$E2E_ROOT/skin/config.xml" "$dir/"
start_launcher "$dir"
FRAME=$(wait_window 30) || die "no data folder: no window appeared"
eval "$(xdotool getwindowgeometry --shell "$FRAME")"
OX=$X; OY=$Y
box=$(ask_to_close) || die "no data folder: the plain close button should still ask"
answer "$box" ok
wait_exit 10
[ "$EXIT_STATUS" = 1 ] || die "no data folder: OK should end the launcher with status 1, got $EXIT_STATUS"
ok "no data folder: starts, the plain buttons work, and it ends cleanly"
