#!/usr/bin/env bash
# The players' setup program (scripts/setup.nsi) under Wine, in a fresh prefix: two versions built
# here from this build's launcher and the sample skin, the older one with a data file the newer
# one lacks. A silent install: its files, its entry in the list of installed programs, its two
# shortcuts (target, working folder, icon); the launcher started through the desktop shortcut
# reaches its login frame; the newer setup started meanwhile waits for it to close and then
# upgrades, leaving nothing of the older version; the Start-menu shortcut starts the new one.
# With the setup's pages: a second setup while one runs, an install folder of characters outside
# the ANSI code page (the launcher started by the last page finds its background there), a
# folder that cannot be written (a clear message, nothing half installed). A silent uninstall
# removes what setup installed and nothing else: the launcher's log stays. Keeps the pages'
# screenshots in the build folder (e2e-installer-*.png).
# Usage: tests/e2e/installer.sh <build folder>
. "$(dirname "$0")/lib.sh" "$1"
root="$E2E_ROOT"
work="$E2E_TMP"
probe="$E2E_BUILD/desktop_probe.exe"
[ -f "$probe" ] || die "no $probe: the test programs are not built"
command -v makensis >/dev/null || die "makensis is missing (scripts/install-deps.sh installs nsis)"

locked="$work/locked"  # a folder that cannot be written, made below
trap 'chattr -i "$locked" 2>/dev/null; e2e_cleanup' EXIT
fresh_prefix
user_dir="$E2E_USER_DIR"
user="$(basename "$user_dir")"
# The sample skin's players have code page 936, where its product name is ANSI text: the silent
# part runs there. The pages are run in English, code page 1252, as is the rest.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
chinese() { LC_ALL=zh_CN.UTF-8 "$@"; }
wine_do() { "$WINELOADER" "$@" 2>/dev/null | tr -d '\r'; }

# ---- two versions of the setup ----------------------------------------------------------------
epoch="$(git -C "$root" log -1 --format=%ct)"
version="$(sed -n 's/^#define LAUNCHER_VERSION "\(.*\)"$/\1/p' "$E2E_BUILD/generated/Version.h")"
stage() {  # stage DIR: this build's launcher with the sample skin
  mkdir -p "$1" && cp "$E2E_BUILD/launcher.exe" "$root/skin/config.xml" "$1/" && cp -r "$root/skin/data" "$1/" ||
    die "could not stage $1"
}
stage "$work/old"
cp "$root/skin/data/game_bg.bmp" "$work/old/data/retired.bmp" || die "could not stage retired.bmp"
stage "$work/new"
for which in old new; do
  v="$version"
  [ "$which" = old ] && v=0.9.0
  python3 "$root/scripts/make-setup.py" --stage "$work/$which" --version "$v" --epoch "$epoch" \
    --out "$work/$which-setup.exe" || die "make-setup.py could not build the $which setup"
done
ok "built the setups of $version and of an older 0.9.0"
brand() { python3 "$root/scripts/make-setup.py" --show "$1"; }
product="$(brand product)"
publisher="$(brand publisher)"

win_path() { sed 's|/|\\|g' <<<"$1"; }  # a folder under the prefix's C: drive, as Windows names it
local_win="C:\\users\\$user\\AppData\\Local"
default_win="$local_win\\Programs\\$product"
default_dir="$user_dir/AppData/Local/Programs/$product"
key="$product"

entries() { wine_do "$probe" entries; }
entry() {  # entry NAME: the value of the product's entry, type-prefixed ("sz:...")
  entries | KEY="$key" NAME="$1" awk -F'\t' '$1 == ENVIRON["KEY"] && $2 == ENVIRON["NAME"] { print $3 }'
}
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
# INSTDIR VERSION STAGE: the stage's files and the uninstaller, byte for byte, at the commit's
# time (to the two seconds that file times are kept in); one entry in the list, with every value.
check_install() {
  local dir="$1" dir_win
  dir_win="$(win_path "C:${dir#"$WINEPREFIX/drive_c"}")"
  [ "$(files_in "$dir")" = "$( (files_in "$3"; echo uninstall.exe) | LC_ALL=C sort)" ] ||
    die "installed files of $2: $(files_in "$dir" | tr '\n' ' ')"
  while read -r file; do
    cmp -s "$dir/$file" "$3/$file" || die "$file differs from what setup was given"
    [ "$(stat -c %Y "$dir/$file")" = $((epoch / 2 * 2)) ] || die "$file: not the commit's time (to 2 s)"
  done < <(files_in "$3")
  [ "$(entries | cut -f1 | sort -u)" = "$key" ] || die "list of installed programs: $(entries | cut -f1 | sort -u)"
  local size
  size="$(entry EstimatedSize)"
  [ "${size#dword:}" -ge $(( $(du -sk "$dir" | cut -f1) / 2 )) ] 2>/dev/null || die "EstimatedSize $size"
  local expect
  expect="DisplayIcon	sz:$dir_win\\launcher.exe,0
DisplayName	sz:$product
DisplayVersion	sz:$2
EstimatedSize	$size
InstallLocation	sz:$dir_win
NoModify	dword:1
NoRepair	dword:1
Publisher	sz:$publisher
QuietUninstallString	sz:\"$dir_win\\uninstall.exe\" /S
UninstallString	sz:\"$dir_win\\uninstall.exe\""
  [ "$(entries | cut -f2- | LC_ALL=C sort)" = "$expect" ] || die "the entry of $2: $(entries)"
}
check_links() {  # the desktop and Start-menu shortcuts start launcher.exe in the install folder
  local expect="desktop	$product.lnk	$default_win\\launcher.exe	$default_win		$default_win\\launcher.exe,0
programs	$product.lnk	$default_win\\launcher.exe	$default_win		$default_win\\launcher.exe,0"
  [ "$(chinese wine_do "$probe" links)" = "$expect" ] || die "shortcuts: $(chinese wine_do "$probe" links)"
}
read -r iw ih < <(identify -format '%w %h' "$root/skin/data/login_bg.png")
# The login frame: the window of the login background's size, once the background is found.
frame_window() {
  local id
  id="$(xwininfo -root -tree 2>/dev/null | grep '"launcher.exe"' | grep "${iw}x${ih}+" | grep -o '0x[0-9a-f]*' | head -n 1)"
  [ -n "$id" ] && echo "$id"
}
close_frame() {  # Escape to the frame, until the program that waits for the launcher ends
  local win
  win="$(wait_until 30 frame_window)" || die "$1: the launcher reached no login frame"
  ok "$1: the launcher reached its login frame"
  keys_until_exit "$win" Escape
  [ "$EXIT_STATUS" = 0 ] || die "$1: Escape should end the launcher with status 0, got $EXIT_STATUS"
}
before="$(cd "$user_dir" && find . -path ./Temp -prune -o -print | LC_ALL=C sort)"

# ---- silent install, start through the shortcut, upgrade while it runs --------------------------
chinese "$WINELOADER" "$work/old-setup.exe" /S 2>/dev/null || die "silent install of 0.9.0: exit status $?"
check_install "$default_dir" 0.9.0 "$work/old"
check_links
ok "silent install: the files at the commit's time, the list entry, both shortcuts"

(chinese exec "$WINELOADER" "$probe" open desktop >/dev/null 2>&1) &
LAUNCHER_PID=$!
wait_until 30 frame_window >/dev/null || die "the desktop shortcut: the launcher reached no login frame"
ok "the desktop shortcut starts the launcher in its folder: it reaches its login frame"
times_of() { (cd "$default_dir" && find . -type f -printf '%p %i %T@\n' | LC_ALL=C sort); }
running="$(times_of)"
(chinese exec "$WINELOADER" "$work/new-setup.exe" /S 2>/dev/null) &
setup_pid=$!
sleep 4
kill -0 "$setup_pid" 2>/dev/null || die "the newer setup did not wait for the running launcher"
[ "$(times_of)" = "$running" ] || die "setup changed the install while the launcher ran"
ok "the newer setup waits while the launcher runs, and changes nothing"
close_frame "the desktop shortcut"
wait_until 30 bash -c "! kill -0 $setup_pid 2>/dev/null" || die "the upgrade did not end after the launcher closed"
wait "$setup_pid" || die "the upgrade: exit status $?"
check_install "$default_dir" "$version" "$work/new"
check_links
ok "upgrade once the launcher closed: only the new version's files (retired.bmp gone), one entry of $version"

(chinese exec "$WINELOADER" "$probe" open programs >/dev/null 2>&1) &
LAUNCHER_PID=$!
close_frame "the Start-menu shortcut"

# ---- the pages ----------------------------------------------------------------------------------
# The screenshots show Chinese and Hangul names: a CJK font behind the dialog font, as Windows
# has. Wine sets its own font links again whenever a program of another code page starts, so
# this comes after the last program of code page 936.
"$(wine_loader_for x86_64)" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
  /v Tahoma /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f >/dev/null 2>&1
windows() { wine_do "$probe" windows; }
window_with() {  # window_with TEXT: the top-level window whose listing holds TEXT
  windows | TEXT="$1" awk '/^[0-9a-f]+\t/ { w = $1 } index($0, ENVIRON["TEXT"]) { print w; exit }'
}
wait_window_with() {  # wait_window_with TEXT: prints the window's handle
  local _ w
  for _ in $(seq 1 75); do
    w="$(window_with "$1")"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
press() { wine_do "$probe" press "$@" >/dev/null; }
shot() {  # shot NAME: the setup's window, as an artefact
  local geometry
  geometry="$(xwininfo -root -tree | grep '"setup.exe"' | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' |
    sort -t x -k1,1nr | head -n 1)"
  import -window root "$work/screen.png" &&
    convert "$work/screen.png" -crop "$geometry" +repage "$E2E_BUILD/e2e-installer-$1.png"
}
setup_exe="$work/setup.exe"
cp "$work/new-setup.exe" "$setup_exe"

# Hangul is outside both code pages 1252 and 936.
wide_name="별의전설"
wide_dir="$user_dir/AppData/Local/Programs/$wide_name"
wide_win="$local_win\\Programs\\$wide_name"
(exec "$WINELOADER" "$setup_exe" "/D=$wide_win" 2>/dev/null) &
setup_pid=$!
main="$(wait_window_with "Welcome to $product Setup")" || die "no welcome page: $(windows)"
shot welcome
(exec "$WINELOADER" "$setup_exe" 2>/dev/null) &
second=$!
box="$(wait_window_with "Setup of $product is already running. Finish or close it first.")" ||
  die "a second setup said nothing: $(windows)"
press "$box" 1
wait "$second"
status=$?
[ "$status" = 3 ] || die "a second setup should end with status 3, got $status"
ok "a second setup while one runs says so and ends (status 3)"
press "$main" 1
wait_window_with "Choose Install Location" >/dev/null || die "no folder page: $(windows)"
wait_window_with "$wide_win" >/dev/null || die "the folder page does not show $wide_win"
shot folder
press "$main" 1
wait_window_with "Completing $product Setup" >/dev/null || die "no last page: $(windows)"
shot finish
LAUNCHER_PID=""
press "$main" 1  # Finish, with "Run" ticked
wait "$setup_pid" || die "setup through its pages: exit status $?"
win="$(wait_until 30 frame_window)" ||
  die "in $wide_name the launcher reached no login frame (the background not found?)"
ok "installed in a folder outside the ANSI code page, the launcher the last page starts reaches its login frame"
send_keys "$win" Escape
wait_until 10 bash -c '! xwininfo -root -tree | grep -q "\"launcher.exe\""' || die "Escape did not end the launcher"
[ ! -e "$default_dir" ] || die "the earlier folder $default_dir stayed"
check_install "$wide_dir" "$version" "$work/new"
ok "the install moved to the chosen folder; the earlier one was removed"

# A folder that cannot be written: its parent is immutable (even to root).
mkdir -p "$locked"
chattr +i "$locked" || die "chattr +i failed: the test needs a file system with immutable folders (ext4)"
locked_win="Z:$(win_path "$locked")\\Game"
installed="$(cd "$wide_dir" && find . -printf '%p %i %T@\n' | LC_ALL=C sort)$(entries)"
"$WINELOADER" "$setup_exe" /S "/D=$locked_win" 2>/dev/null
status=$?
[ "$status" = 4 ] || die "silent setup into a folder that cannot be written should end with status 4, got $status"
(exec "$WINELOADER" "$setup_exe" "/D=$locked_win" 2>/dev/null) &
setup_pid=$!
main="$(wait_window_with "Welcome to $product Setup")" || die "no welcome page: $(windows)"
press "$main" 1
wait_window_with "Choose Install Location" >/dev/null || die "no folder page: $(windows)"
press "$main" 1
box="$(wait_window_with "Setup cannot write to the folder $locked_win")" || die "no word of the folder: $(windows)"
windows | grep -qF "You may not write there. Choose a folder of your own" || die "the message: $(windows)"
shot locked
press "$box" 1
sleep 0.5
window_with "Choose Install Location" >/dev/null || die "after the message setup left the folder page"
press "$main" 2  # Cancel
wait "$setup_pid"
status=$?
[ "$status" = 1 ] || die "setup cancelled on the folder page should end with status 1, got $status"
[ -z "$(ls -A "$locked")" ] || die "something was made in the locked folder"
[ "$(cd "$wide_dir" && find . -printf '%p %i %T@\n' | LC_ALL=C sort)$(entries)" = "$installed" ] ||
  die "the install changed"
ok "a folder that cannot be written: the page says so, silent setup ends with status 4, nothing changes"

# ---- silent uninstall -------------------------------------------------------------------------
installed="$(cd "$user_dir" && find . -path ./Temp -prune -o -print | LC_ALL=C sort)"
[ -f "$user_dir/AppData/Local/launcher/logs/launcher.log" ] || die "the launcher wrote no log to keep"
"$WINELOADER" "$wide_dir/uninstall.exe" /S 2>/dev/null || die "uninstall.exe /S: exit status $?"
# It goes on from a copy of itself in the temporary folder.
wait_until 30 bash -c "[ ! -e '$wide_dir' ] && [ -z \"\$('$WINELOADER' '$probe' entries 2>/dev/null)\" ]" ||
  die "after the uninstall: $(ls -A "$wide_dir" 2>&1) $(entries)"
sleep 1
left="$(cd "$user_dir" && find . -path ./Temp -prune -o -print | LC_ALL=C sort)"
removed="$(LC_ALL=C comm -23 <(echo "$installed") <(echo "$left"))"
expect="$( (echo "./Desktop/$product.lnk"; echo "./AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
            echo "./AppData/Local/Programs/$wide_name"
            files_in "$work/new" | sed "s|^|./AppData/Local/Programs/$wide_name/|"
            echo "./AppData/Local/Programs/$wide_name/data"
            echo "./AppData/Local/Programs/$wide_name/uninstall.exe") | LC_ALL=C sort)"
[ "$removed" = "$expect" ] || die "uninstall removed: $(LC_ALL=C comm -3 <(echo "$removed") <(echo "$expect"))"
[ -z "$(LC_ALL=C comm -13 <(echo "$installed") <(echo "$left"))" ] || die "uninstall added files"
[ -z "$(chinese wine_do "$probe" links)" ] || die "shortcuts left"
grep -qF "$product" <<<"$left" && die "something named $product is left"
[ -z "$(LC_ALL=C comm -13 <(echo "$before") <(echo "$left") | grep -v '^\./AppData/Local/Programs$' |
        grep -v -E '^\./AppData/Local/(launcher|Microsoft)(/|$)|^\./AppData/(Roaming|LocalLow)/Microsoft(/|$)')" ] ||
  die "left since before setup: $(LC_ALL=C comm -13 <(echo "$before") <(echo "$left"))"
ok "silent uninstall: the install folder, both shortcuts and the entry are gone; the launcher's log stays"
"$(wineserver_bin)" -k 2>/dev/null
"$(wineserver_bin)" -w 2>/dev/null
escaped="$(python3 -c 'import sys; print("".join(c if ord(c) < 128 else "\\x%x" % ord(c) for c in sys.argv[1]))' "$product")"
grep -qiF "$escaped" "$WINEPREFIX/user.reg" && die "the registry still names $product: $(grep -iF "$escaped" "$WINEPREFIX/user.reg" | head -n 3)"
ok "the registry names $product nowhere"
