#!/usr/bin/env bash
# Runs one end-to-end script as a ctest test: in the Wine slot ctest gave it (wine-env.sh), in a
# fresh Wine session, since in one begun by wineboot the launcher's browser never starts its
# first navigation. Afterwards the slot gets back the session begun by wineboot that the test
# programs run in, its services started away from ctest's output pipes.
# Usage: scripts/e2e-slot.sh SCRIPT BUILD
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/wine-env.sh"
[ -n "${LAUNCHER_WINE_SLOT:-}" ] || exec bash "$1" "$2"

wine_new_session
bash "$1" "$2"
status=$?
wine_new_session wineboot
exit "$status"
