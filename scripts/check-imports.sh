#!/usr/bin/env bash
# The launcher must be one self-contained file: it may import only system DLLs.
set -euo pipefail
exe="$1"
case "$(file -b "$exe")" in
  *x86-64*) objdump=x86_64-w64-mingw32-objdump ;;
  *) objdump=i686-w64-mingw32-objdump ;;
esac
allowed='^(kernel32|normaliz|user32|gdi32|gdiplus|comctl32|ole32|oleaut32|shell32|shlwapi|wininet|msvcrt|advapi32|msimg32|uxtheme|comdlg32|version|urlmon)\.dll$'
bad=0
echo "$(basename "$exe"): $(stat -c %s "$exe") bytes, $(file -b "$exe" | cut -d, -f1)"
while read -r dll; do
  if grep -qiE "$allowed" <<<"$dll"; then echo "  imports $dll"; else echo "  NOT A SYSTEM DLL: $dll"; bad=1; fi
done < <("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}')
exit "$bad"
