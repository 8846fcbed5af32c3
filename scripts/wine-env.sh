# Sourced by the scripts: the Wine environment of this project.
# A private 64-bit prefix; nothing 32-bit runs on these machines. WINELOADER and WINESERVER
# may name another Wine (scripts/test-i686.sh sets them to its wow64 build).
export WINEPREFIX="${LAUNCHER_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/launcher-wine}"
export WINELOADER="${WINELOADER:-/usr/lib/wine/wine64}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=}"
export WINEARCH=win64

# Creates the prefix once, without install prompts.
wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    WINEDLLOVERRIDES="mscoree=;mshtml=" "$WINELOADER" wineboot -i >/dev/null 2>&1 || true
    # Chinese texts in dialogs need a CJK font behind the dialog fonts, as Windows has.
    local face link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
    for face in Tahoma "MS Shell Dlg" "Microsoft Sans Serif"; do
      "$WINELOADER" reg add "$link" /v "$face" /t REG_MULTI_SZ \
        /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f >/dev/null 2>&1 || true
    done
    "$(wineserver_bin)" -w 2>/dev/null || true
  fi
}

wineserver_bin() {
  if [ -n "${WINESERVER:-}" ]; then echo "$WINESERVER"
  elif command -v wineserver >/dev/null 2>&1; then echo wineserver
  else echo /usr/lib/wine/wineserver64; fi
}

# Starts an Xvfb on a free display unless DISPLAY already works; sets DISPLAY.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    fi
  done
  echo "no X display could be started" >&2
  return 1
}
