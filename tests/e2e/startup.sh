#!/usr/bin/env bash
# Start-up and shutdown of the real launcher: with the sample skin, and with no
# configuration at all; Escape ends the frame and the process exits cleanly.
. "$(dirname "$0")/lib.sh" "$1"

for kind in skin bare; do
  dir="$E2E_TMP/$kind"
  if [ "$kind" = skin ]; then make_install "$dir" skin; else make_install "$dir"; fi
  start_launcher "$dir"
  win=$(wait_window 30) || die "$kind: no window appeared"
  ok "$kind: a window appeared"
  keys_until_exit "$win" Escape
  [ "$EXIT_STATUS" = 0 ] || die "$kind: Escape should end the launcher with status 0, got $EXIT_STATUS"
  ok "$kind: Escape ended the launcher (status 0)"
done
