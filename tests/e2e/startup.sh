#!/usr/bin/env bash
# Start-up and shutdown of the real launcher. With the sample skin, Escape ends the frame and
# the process exits cleanly. Without config.xml the player is told so in a message box, the
# only window that shows, and closing it ends the launcher with the status of a configuration
# that cannot be used.
. "$(dirname "$0")/lib.sh" "$1"

dir="$E2E_TMP/skin"
make_install "$dir" skin
start_launcher "$dir"
win=$(wait_window 30) || die "skin: no window appeared"
ok "skin: a window appeared"
keys_until_exit "$win" Escape
[ "$EXIT_STATUS" = 0 ] || die "skin: Escape should end the launcher with status 0, got $EXIT_STATUS"
ok "skin: Escape ended the launcher (status 0)"

dir="$E2E_TMP/bare"
make_install "$dir"
start_launcher "$dir"
win=$(wait_window 30) || die "bare: no window appeared"
[ "$(xdotool getwindowname "$win")" = "提示" ] || die "bare: the window should be the notice, got '$(xdotool getwindowname "$win")'"
windows=$(xdotool search --onlyvisible --class launcher.exe | wc -l)
[ "$windows" = 1 ] || die "bare: the notice should be the only window, $windows show"
ok "bare: the player is told, in the only window"
keys_until_exit "$win" Return
[ "$EXIT_STATUS" = 2 ] || die "bare: closing the notice should end the launcher with status 2, got $EXIT_STATUS"
ok "bare: closing the notice ended the launcher (status 2)"
