#!/usr/bin/env bash
# End-to-end: the real launcher with the sample skin and the "scale" key.
# Usage: tests/e2e/scale.sh <build folder> [artefact folder]
# - no key: the login frame is exactly the kept screenshot of the sample skin
#   (tests/e2e/screens/login-sample.png), outside the page area, which shows no page here;
# - "125": the frame enlarged to 1075 x 700 and centred, its transparent corner and its
#   translucent shadow still so, its buttons' faces at their scaled places;
# - "auto" on a desktop of 192 DPI (set in the prefix's registry for the run, then put back):
#   1720 x 1120, larger than this 1280 x 1024 screen, so aligned to its top-left corner;
# - "150%" (invalid): unscaled.
# Keeps the screenshots in the artefact folder (scale-*.png). Escape ends each run with 0.
given="$(readlink -f "${1:?build folder}")"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$given"
artefacts="$(readlink -f "${2:-$E2E_BUILD}")"

failures=0
check() {  # description, actual, expected
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}
near() {  # description, "r,g,b", "r,g,b", tolerance
  local IFS=, a b d i ok=yes
  read -r -a a <<<"$2"; read -r -a b <<<"$3"
  for i in 0 1 2; do d=$(( a[i] - b[i] )); [ "${d#-}" -le "$4" ] || ok=no; done
  if [ "$ok" = yes ]; then echo "ok: $1 ($2)"; else echo "FAIL: $1: got $2, expected $3 within $4"; failures=$((failures + 1)); fi
}
rgb_at() {  # file x y -> "r,g,b"
  convert "$1" -format "%[fx:int(255*u.p{$2,$3}.r+0.5)],%[fx:int(255*u.p{$2,$3}.g+0.5)],%[fx:int(255*u.p{$2,$3}.b+0.5)]" info:
}
cfg() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$E2E_ROOT/skin/config.xml" | head -n 1; }
scaled() { echo $(( ($1 * $2 + 50) / 100 )); }  # a non-negative skin value at a percentage

image="$E2E_ROOT/skin/data/login_bg.png"
# The display's size; a busy server may refuse a connection for a moment.
screen_size() { xdpyinfo 2>/dev/null | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}'; }
size=""
for _ in $(seq 1 50); do size="$(screen_size)"; [ -n "$size" ] && break; sleep 0.1; done
[ -n "$size" ] || die "the display's size could not be read"
read -r sw sh <<<"$size"

# Starts the sample skin with "scale" set to $1 (no key when empty) and waits for the
# background window of $2 x $3 pixels; sets X, Y. The screenshot goes to $4.
run_scaled() {
  local value="$1" w="$2" h="$3" out="$4" dir="$E2E_TMP/run-${1:-none}" geometry=""
  make_install "$dir" skin
  [ -n "$value" ] && sed -i "s|</config>|<scale>$value</scale></config>|" "$dir/config.xml"
  start_launcher "$dir"
  for _ in $(seq 1 100); do
    geometry="$(xwininfo -root -tree 2>/dev/null | grep '"launcher.exe"' | grep -o "${w}x${h}+[0-9-]*+[0-9-]*" | head -1)"
    [ -n "$geometry" ] && break
    sleep 0.2
  done
  check "scale '${value}': a window of ${w} x ${h}" "${geometry:+found}" "found"
  [ -z "$geometry" ] && { stop_run; return 1; }
  WINDOW="$(xwininfo -root -tree | grep '"launcher.exe"' | grep "${w}x${h}+" | grep -o '0x[0-9a-f]*' | head -1)"
  # It appears at the screen's origin and is then centred: wait until it stays put, then
  # give both windows time to paint.
  local previous=""
  for _ in $(seq 1 50); do
    geometry="$(xwininfo -id "$WINDOW" 2>/dev/null | sed -n 's/^ *-geometry //p')"
    [ -n "$geometry" ] && [ "$geometry" = "$previous" ] && break
    previous="$geometry"
    sleep 0.5
  done
  sleep 2
  X=$(echo "$geometry" | cut -d+ -f2); Y=$(echo "$geometry" | cut -d+ -f3)
  import -window root "$out"
}
stop_run() {
  if [ -n "$LAUNCHER_PID" ]; then
    if [ -n "${WINDOW:-}" ]; then keys_until_exit "$WINDOW" Escape; else wait_exit 1; fi
    check "ended by Escape with status 0" "$EXIT_STATUS" "0"
  fi
  WINDOW=""
}

# ---- no key: exactly as before ----------------------------------------------------------
shot="$artefacts/scale-none.png"
if run_scaled "" 860 560 "$shot"; then
  check "unscaled: centred" "$X,$Y" "$(( sw / 2 - 430 )),$(( sh / 2 - 280 ))"
  # The kept screenshot is cropped 20 pixels around the frame; the page area is masked in both.
  px=$(cfg login_browserctrl_posx); py=$(cfg login_browserctrl_posy)
  pw=$(cfg login_browserctrl_width); ph=$(cfg login_browserctrl_height)
  mask="rectangle $((20 + px)),$((20 + py)) $((20 + px + pw)),$((20 + py + ph))"
  convert "$shot" -crop "900x600+$((X - 20))+$((Y - 20))" +repage -fill black -draw "$mask" "$E2E_TMP/now.png"
  convert "$E2E_ROOT/tests/e2e/screens/login-sample.png" -fill black -draw "$mask" "$E2E_TMP/kept.png"
  check "unscaled: the same pixels as the kept screenshot" "$(compare -metric AE "$E2E_TMP/now.png" "$E2E_TMP/kept.png" null: 2>&1)" "0"
  stop_run
fi

# ---- 125 %: enlarged, centred, shaped, buttons in place --------------------------------
shot="$artefacts/scale-125.png"
if run_scaled 125 1075 700 "$shot"; then
  check "125 %: centred" "$X,$Y" "$(( sw / 2 - 1075 / 2 )),$(( sh / 2 - 350 ))"
  # The screen beneath is black: a transparent pixel shows black, a translucent one its
  # colour premultiplied over black (Xvfb has no compositor).
  check "125 %: the transparent corner still lets the screen through" "$(rgb_at "$shot" $((X + 1)) $((Y + 1)))" "0,0,0"
  check "125 %: the transparent margin, enlarged" "$(rgb_at "$shot" $((X + 1070)) $((Y + 350)))" "0,0,0"
  shadow=$(convert "$image" -format "%[fx:int(255*u.p{430,550}.r*u.p{430,550}.a+0.5)],%[fx:int(255*u.p{430,550}.g*u.p{430,550}.a+0.5)],%[fx:int(255*u.p{430,550}.b*u.p{430,550}.a+0.5)]" info:)
  near "125 %: the shadow still translucent" "$(rgb_at "$shot" $((X + 538)) $((Y + 688)))" "$shadow" 12
  near "125 %: the opaque title band" "$(rgb_at "$shot" $((X + 375)) $((Y + 25)))" "$(rgb_at "$image" 300 20)" 12
  # Each button's face fills its scaled rectangle: its centre shows the face's centre.
  for b in mini close; do
    bx=$(cfg "login_${b}btn_posx"); by=$(cfg "login_${b}btn_posy")
    bw=$(cfg "login_${b}btn_width"); bh=$(cfg "login_${b}btn_height")
    face="$E2E_ROOT/skin/data/$(cfg "login_${b}btn_normal")"
    cx=$(( X + $(scaled "$bx" 125) + $(scaled "$bw" 125) / 2 )); cy=$(( Y + $(scaled "$by" 125) + $(scaled "$bh" 125) / 2 ))
    near "125 %: the $b button's face at its scaled place" "$(rgb_at "$shot" "$cx" "$cy")" "$(rgb_at "$face" $((bw / 2)) $((bh / 2)))" 24
    # Just outside the scaled button: the background, not the face.
    ox=$(( X + $(scaled "$bx" 125) - 2 ))
    near "125 %: left of the $b button, the background" "$(rgb_at "$shot" "$ox" "$cy")" "$(rgb_at "$image" $(( (ox - X) * 100 / 125 )) $(( (cy - Y) * 100 / 125 )))" 24
  done
  stop_run
fi

# ---- auto on a 192-DPI desktop: twice the size, top-left -----------------------------------
desktop='HKCU\Control Panel\Desktop'
previous=$("$WINELOADER" reg query "$desktop" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ {print $3}')
restore_dpi() {
  if [ -n "$previous" ]; then "$WINELOADER" reg add "$desktop" /v LogPixels /t REG_DWORD /d "$((previous))" /f >/dev/null 2>&1
  else "$WINELOADER" reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1; fi
}
trap 'restore_dpi; e2e_cleanup' EXIT
"$WINELOADER" reg add "$desktop" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
shot="$artefacts/scale-auto-192dpi.png"
if run_scaled auto 1720 1120 "$shot"; then
  check "auto at 192 DPI: larger than the work area, so at its top-left" "$X,$Y" "0,0"
  check "auto at 192 DPI: the transparent corner" "$(rgb_at "$shot" 1 1)" "0,0,0"
  near "auto at 192 DPI: the opaque title band" "$(rgb_at "$shot" 600 40)" "$(rgb_at "$image" 300 20)" 12
  stop_run
fi
restore_dpi

# ---- an invalid value: unscaled ------------------------------------------------------------
shot="$artefacts/scale-invalid.png"
if run_scaled "150%" 860 560 "$shot"; then
  check "'150%': unscaled and centred" "$X,$Y" "$(( sw / 2 - 430 )),$(( sh / 2 - 280 ))"
  stop_run
fi

echo "screenshots: $artefacts/scale-*.png"
[ "$failures" -eq 0 ]
