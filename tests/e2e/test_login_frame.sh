#!/usr/bin/env bash
# End-to-end: the real launcher with the sample skin shows its image-shaped login frame.
# Usage: tests/e2e/test_login_frame.sh <build folder | launcher.exe in it> [artefact folder]
# Checks the frame's place and size, a transparent, a half-transparent and an opaque pixel
# on a screenshot (kept as login_frame.png in the artefact folder), then ends it with Escape.
given="$(readlink -f "${1:?launcher.exe or build folder}")"
[ -f "$given" ] && given="$(dirname "$given")"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$given"
artefacts="$(readlink -f "${2:-$E2E_BUILD}")"

# The launcher finds its background under its own folder and config.xml in the current one.
run="$E2E_TMP/run"
make_install "$run" skin
image="$run/data/login_bg.png"
read -r iw ih < <(identify -format '%w %h' "$image")

failures=0
check() {  # description, actual, expected
    if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}
rgb_at() {  # file x y -> "r,g,b"
    convert "$1" -format "%[fx:int(255*u.p{$2,$3}.r+0.5)],%[fx:int(255*u.p{$2,$3}.g+0.5)],%[fx:int(255*u.p{$2,$3}.b+0.5)]" info:
}
premultiplied_at() {  # colour of the image pixel at (x, y) multiplied by its alpha, rounded
    convert "$image" -format "%[fx:int(255*u.p{$1,$2}.r*u.p{$1,$2}.a+0.5)],%[fx:int(255*u.p{$1,$2}.g*u.p{$1,$2}.a+0.5)],%[fx:int(255*u.p{$1,$2}.b*u.p{$1,$2}.a+0.5)]" info:
}

start_launcher "$run"

# Wait for the background window: the one X window of the image's size.
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
cx=$(( sw / 2 - iw / 2 )); cy=$(( sh / 2 - ih / 2 ))
frame_geometry() {
    xwininfo -root -tree 2>/dev/null | grep '"launcher.exe"' | grep -o "${iw}x${ih}+[0-9-]*+[0-9-]*" | head -1
}
# The window appears first and is centred while it initialises; on a busy machine that can
# take seconds, so wait for the centred place (or the time limit), not a fixed time.
geometry=""
for _ in $(seq 1 150); do
    geometry="$(frame_geometry)"
    [ "$geometry" = "${iw}x${ih}+${cx}+${cy}" ] && break
    sleep 0.2
done
check "a window of the image's size" "${geometry:+found}" "found"
[ -z "$geometry" ] && exit 1
x=$(echo "$geometry" | cut -d+ -f2); y=$(echo "$geometry" | cut -d+ -f3)
check "centred horizontally" "$x" "$cx"
check "centred vertically" "$y" "$cy"

# Both windows painted: the image's opaque title shows where the screen had it.
shot="$artefacts/login_frame.png"
title="$(rgb_at "$image" 300 20)"
for _ in $(seq 1 60); do
    import -window root "$shot"
    [ "$(rgb_at "$shot" $((x + 300)) $((y + 20)))" = "$title" ] && break
    sleep 0.5
done
check "transparent corner shows the screen beneath" "$(rgb_at "$shot" $((x + 1)) $((y + 1)))" "0,0,0"
check "half-transparent shadow pixel" "$(rgb_at "$shot" $((x + 430)) $((y + 550)))" "$(premultiplied_at 430 550)"
check "opaque title pixel" "$(rgb_at "$shot" $((x + 300)) $((y + 20)))" "$(rgb_at "$image" 300 20)"

# Escape while the background window has the focus ends the frame and the program.
window="$(xwininfo -root -tree | grep '"launcher.exe"' | grep "${iw}x${ih}+" | grep -o '0x[0-9a-f]*' | head -1)"
send_keys "$window" Escape
wait_exit 5
if [ "$EXIT_STATUS" = timeout ]; then check "ended by Escape" "running" "ended"
else check "ended by Escape with status 0" "$EXIT_STATUS" "0"; fi

echo "screenshot: $shot"
[ "$failures" -eq 0 ]
