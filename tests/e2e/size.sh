#!/usr/bin/env bash
# The release's launcher.exe stays at most 512 KiB: its size, and when it is over, what its bytes
# are made of (scripts/size-report.sh), so that the part that grew shows. Needs no Wine.
# Usage: tests/e2e/size.sh BUILD   (a release build folder, i686 or x86_64)
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
budget=$((512 * 1024))
kind="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
if [ "$kind" != Release ]; then
  echo "FAIL: $build is a '$kind' build; the size that counts is the release's" >&2
  exit 1
fi
if ! report="$(bash "$root/scripts/size-report.sh" "$build" 10)"; then
  echo "FAIL: no size report for $build/launcher.exe" >&2
  exit 1
fi
bytes="$(stat -c %s "$build/launcher.exe")"
if [ "$bytes" -gt "$budget" ]; then
  echo "FAIL: launcher.exe is $bytes bytes, over $budget by $((bytes - budget))" >&2
  echo "$report" >&2
  exit 1
fi
echo "ok: launcher.exe is $bytes bytes, $((budget - bytes)) under $budget"
