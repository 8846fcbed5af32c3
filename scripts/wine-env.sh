# Sourced by the scripts: the Wine environment of this project.
# Under ctest with the test command's slots: the display and prefix of the slot ctest gave this
# test ("id:N,slots:1").
if [ -n "${CTEST_RESOURCE_GROUP_0_WINE:-}" ] && [ -n "${LAUNCHER_WINE_SLOTS:-}" ]; then
  LAUNCHER_WINE_SLOT="${CTEST_RESOURCE_GROUP_0_WINE#id:}"
  LAUNCHER_WINE_SLOT="${LAUNCHER_WINE_SLOT%%,*}"
  export LAUNCHER_WINEPREFIX="$LAUNCHER_WINE_SLOTS/$LAUNCHER_WINE_SLOT/prefix"
  DISPLAY="$(cat "$LAUNCHER_WINE_SLOTS/$LAUNCHER_WINE_SLOT/display")"
  export DISPLAY
fi
# A private 64-bit prefix, which runs both builds. LAUNCHER_ARCH names the build's architecture:
# i686 (the shipped build, the default) under Debian's 32-bit Wine, x86_64 under wine64.
# LAUNCHER_WINELOADER and LAUNCHER_WINESERVER may name another Wine.
export WINEPREFIX="${LAUNCHER_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/launcher-wine}"
export LAUNCHER_ARCH="${LAUNCHER_ARCH:-i686}"
wine_loader_for() {  # wine_loader_for ARCH
  if [ "$1" = x86_64 ]; then echo /usr/lib/wine/wine64; else echo /usr/lib/wine/wine; fi
}
export WINELOADER="${LAUNCHER_WINELOADER:-$(wine_loader_for "$LAUNCHER_ARCH")}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=}"
export WINEARCH=win64

# Creates the prefix once, without install prompts.
wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Made by wine64, so that it has the 32-bit system folder (syswow64) as well.
    WINEDLLOVERRIDES="mscoree=;mshtml=" "$(wine_loader_for x86_64)" wineboot -i >/dev/null 2>&1 || true
    # wineboot returns before its session has written the prefix: a key added now could be
    # overwritten when that session saves the registry.
    "$(wineserver_bin)" -w 2>/dev/null || true
    # Chinese texts in dialogs need a CJK font behind the dialog fonts, as Windows has.
    local face link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
    for face in Tahoma "MS Shell Dlg" "Microsoft Sans Serif"; do
      "$(wine_loader_for x86_64)" reg add "$link" /v "$face" /t REG_MULTI_SZ \
        /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f >/dev/null 2>&1 || true
    done
    "$(wineserver_bin)" -w 2>/dev/null || true
  fi
}

# Ends the prefix's Wine session and begins a new one with a server that stays. With
# "wineboot" the system's services start too: they live on and keep the output pipes they
# inherit, so they get none of the caller's.
wine_new_session() {  # wine_new_session [wineboot]
  local server
  server="$(wineserver_bin)"
  "$server" -k 2>/dev/null
  "$server" -w 2>/dev/null
  "$server" -p 2>/dev/null
  [ "${1:-}" = wineboot ] && "$(wine_loader_for x86_64)" wineboot >/dev/null 2>&1 </dev/null
  return 0
}

wineserver_bin() {
  if [ -n "${LAUNCHER_WINESERVER:-}" ]; then echo "$LAUNCHER_WINESERVER"
  elif command -v wineserver >/dev/null 2>&1; then echo wineserver
  else echo /usr/lib/wine/wineserver64; fi
}

# Starts an Xvfb on a free display unless DISPLAY already works; sets DISPLAY.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  start_display
}

# Starts an Xvfb of our own on a free display; sets DISPLAY and XVFB_PID.
start_display() {
  local n _
  for n in $(seq 91 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do
        # Another program may have taken the number first: only our own server counts.
        kill -0 "$XVFB_PID" 2>/dev/null || break
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
      done
    fi
  done
  echo "no X display could be started" >&2
  return 1
}

# A copy of a prefix whose server has ended. The system's program files are hard links (Wine
# only reads them); the registry and everything else is copied.
wine_prefix_clone() {  # wine_prefix_clone TEMPLATE TARGET
  local from="$1" to="$2" sub
  rm -rf "$to"
  mkdir -p "$to/drive_c/windows"
  (cd "$from" && tar --exclude=./drive_c/windows -cf - .) | (cd "$to" && tar -xf -)
  for sub in "$from"/drive_c/windows/* "$from"/drive_c/windows/.[!.]*; do
    [ -e "$sub" ] || continue
    case "$(basename "$sub")" in
      system32 | syswow64) cp -al "$sub" "$to/drive_c/windows/" ;;
      *) cp -a "$sub" "$to/drive_c/windows/" ;;
    esac
  done
}

# Whether this machine runs 32-bit programs (the kernel's 32-bit emulation), which the shipped
# i686 build needs: Debian's 32-bit Wine loader is itself one.
runs_32bit_programs() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}
