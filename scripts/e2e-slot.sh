#!/usr/bin/env bash
# Runs one end-to-end script as a ctest test: in the Wine slot ctest gave it (wine-env.sh), in a
# fresh Wine session, since in one begun by wineboot the launcher's browser never starts its
# first navigation. Afterwards the slot gets back the session begun by wineboot that the test
# programs run in, its services started away from ctest's output pipes.
# Usage: scripts/e2e-slot.sh SCRIPT BUILD
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/wine-env.sh"
[ -n "${LAUNCHER_WINE_SLOT:-}" ] || exec bash "$1" "$2"

server="$(wineserver_bin)"
new_session() {
  "$server" -k 2>/dev/null
  "$server" -w 2>/dev/null
  "$server" -p 2>/dev/null
}
new_session
bash "$1" "$2"
status=$?
new_session
"$WINELOADER" wineboot >/dev/null 2>&1 </dev/null
exit "$status"
