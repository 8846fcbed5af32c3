#!/usr/bin/env bash
# What launcher.exe's bytes are made of: links the program of a Windows build folder again the
# way the build does, but unstripped and with the linker's map, and prints its size by part
# (scripts/size-report.py) as Markdown, for the quality report.
# Usage: scripts/size-report.sh [build folder, a Ninja one (build/win32)] [how many of the
# largest objects and symbols (20)]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/win32}" && pwd)"
top="${2:-20}"
cmake --build "$build" --target launcher >/dev/null
compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
tools="$(basename "$compiler" | sed 's/g++.*$//')"
work="$(mktemp -d /tmp/size-report.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The build's own link command, with its -s left out and a map asked for.
link="$(ninja -C "$build" -t commands launcher | tail -n 1)"
link="${link#: && }"
link="${link% && :}"
case "$link" in *" -o launcher.exe "*) ;; *) echo "no launcher link command in $build" >&2; exit 1 ;; esac
link="${link/ -o launcher.exe / -o $work/launcher.exe -Wl,-Map,$work/launcher.map }"
link="${link/ -s / }"
link="${link/ -Wl,--out-implib,liblauncher.dll.a / }"
(cd "$build" && eval "$link")
# The same sections, by size and address, as the shipped program, or the table would describe
# another one (only the section names differ: a stripped link keeps eight letters of each).
layout() { "${tools}objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ && $2 !~ /^\.debug/ {print $3, $4}'; }
if [ "$(layout "$work/launcher.exe")" != "$(layout "$build/launcher.exe")" ]; then
  echo "the unstripped link's sections are not those of $build/launcher.exe" >&2
  exit 1
fi
python3 "$root/scripts/size-report.py" "$work/launcher.map" "$work/launcher.exe" \
  --shipped "$build/launcher.exe" --nm "${tools}nm" --objdump "${tools}objdump" --top "$top"
