#!/usr/bin/env bash
# The skin checker (native tool) on the sample skin and on a table of spoilt copies of it:
# exit status, and the key and kind of what it reports. Needs no Wine: the tool is taken
# from the native build folder beside the x86_64 one ($1/../native), or $SKINCHECK.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tool="${SKINCHECK:-$(dirname "${1:?build folder}")/native/skincheck}"
[ -x "$tool" ] || { echo "FAIL: $tool not built" >&2; exit 1; }
work="$(mktemp -d /tmp/skincheck-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

fresh() {  # fresh NAME: a copy of the sample skin
  rm -rf "$work/$1"
  mkdir -p "$work/$1"
  cp -r "$root/skin/config.xml" "$root/skin/data" "$work/$1/"
  echo "$work/$1"
}
fresh_en() {  # fresh_en NAME: a copy of the English sample skin
  rm -rf "$work/$1"
  mkdir -p "$work/$1"
  cp -r "$root/skin-en/config.xml" "$root/skin-en/data" "$work/$1/"
  echo "$work/$1"
}
set_value() {  # set_value DIR KEY VALUE
  sed -i "s|<$2>[^<]*</$2>|<$2>$3</$2>|" "$1/config.xml"
}
rename_key() {  # rename_key DIR OLD NEW
  sed -i "s|<$2>\(.*\)</$2>|<$3>\1</$3>|" "$1/config.xml"
}

# expect NAME STATUS [KEY:KIND ...] [-- extra arguments]: runs the tool with --json on the
# skin NAME and checks the status and that each KEY:KIND is among the findings.
expect() {
  local name="$1" want="$2"; shift 2
  local pairs=() args=()
  while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then shift; args=("$@"); break; fi
    pairs+=("$1"); shift
  done
  local out status
  out=$("$tool" --json "${args[@]}" "$work/$name" 2>&1); status=$?
  if [ "$status" != "$want" ]; then
    bad "$name: exit status $status, wanted $want"; echo "$out" | head -n 20 >&2; return
  fi
  for pair in "${pairs[@]}"; do
    local key="${pair%%:*}" kind="${pair#*:}"
    if ! grep -qF "{\"key\": \"$key\", \"kind\": \"$kind\"" <<<"$out"; then
      bad "$name: no $kind finding for $key"; echo "$out" | head -n 20 >&2; return
    fi
  done
  ok "$name: status $status ${pairs[*]}"
  [ -n "${NATIVE_ONLY:-}" ] && return
  cases+=("$name")
  case_args["$name"]="${args[*]}"
}
cases=()
declare -A case_args

d=$(fresh sample)
expect sample 0
out=$("$tool" "$d"); grep -q ": clean$" <<<"$out" && ok "sample: person-readable 'clean'" || bad "sample text: $out"
# The page shows 20 px inside the browser rectangle: exactly on the sample's page area.
page='"login_page": {"x": 28, "y": 76, "width": 804, "height": 436, "layout_width": 1130, "layout_height": 755}'
grep -qF "$page" <<<"$("$tool" --json "$d")" && ok "sample: the login page's place" || bad "sample: page place: $("$tool" --json "$d")"

# The English sample skin, every text key of the launcher set: as clean. A text key misspelt
# is unknown; a tray tip the tray cannot hold is said to be cut.
d=$(fresh_en english)
expect english 0
out=$("$tool" "$d"); grep -q ": clean$" <<<"$out" && ok "english: person-readable 'clean'" || bad "english text: $out"
d=$(fresh_en english-typo); rename_key "$d" game_traymenu_open game_traymenu_opne
expect english-typo 1 game_traymenu_opne:unknown
grep -qF '"suggestion": "game_traymenu_open"' <<<"$("$tool" --json "$d")" &&
  ok "english-typo: the text key meant is suggested" || bad "english-typo: no suggestion"
d=$(fresh_en english-long-tip); set_value "$d" game_trayicon_tips "$(printf 'x%.0s' $(seq 128))"
expect english-long-tip 1 game_trayicon_tips:too-long

# A bad option: status 2, and with --json the reason as JSON on standard output.
out=$("$tool" --json --bogus "$d" 2>/dev/null); status=$?
[ "$status" = 2 ] && grep -qF '{"error": "unknown option --bogus"}' <<<"$out" &&
  ok "bad option: status 2 and a JSON reason" || bad "bad option: status $status, output '$out'"

d=$(fresh no-config); rm "$d/config.xml"
expect no-config 2

# Over the launcher's 4 MiB, however sound: one finding for the file, which is not read.
d=$(fresh too-large)
python3 - "$d/config.xml" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
open(path, "w", encoding="utf-8").write(text.replace("</config>", "<!--" + "x" * (5 << 20) + "--></config>"))
PY
expect too-large 1 :too-large
grep -q "(file) \[too-large\] the file is [0-9]* bytes; the launcher reads no config.xml over 4194304 bytes" \
  <<<"$("$tool" "$d")" && ok "too-large: names the size and the limit" || bad "too-large: $("$tool" "$d")"

d=$(fresh malformed); sed -i 's|</login_url>|</login_ur>|' "$d/config.xml"
expect malformed 2
grep -q "not well-formed" <<<"$("$tool" "$d" 2>&1)" && ok "malformed: says why" || bad "malformed: no reason"

d=$(fresh typo); rename_key "$d" login_url login_ulr
expect typo 1 login_ulr:unknown login_url:missing
grep -qF '"suggestion": "login_url"' <<<"$("$tool" --json "$d")" && ok "typo: suggests login_url" || bad "typo: no suggestion"

d=$(fresh capitals); rename_key "$d" game_title GAME_TITLE
expect capitals 1 GAME_TITLE:case

d=$(fresh png-button); convert "$d/data/login_close_over.bmp" "$d/data/close_over.png"
set_value "$d" login_closebtn_over close_over.png
expect png-button 1 login_closebtn_over:image-format

d=$(fresh png-renamed); convert "$d/data/login_close_over.bmp" "PNG:$d/data/login_close_over.bmp"
expect png-renamed 1 login_closebtn_over:image-format

d=$(fresh wide-button); set_value "$d" game_paybtn_width 70
expect wide-button 1 game_paybtn_normal:size game_paybtn_down:size game_paybtn_over:size

d=$(fresh no-height); sed -i '/<game_minibtn_height>/d' "$d/config.xml"
expect no-height 1 game_minibtn_height:missing game_minibtn:invisible

d=$(fresh missing-image); rm "$d/data/game_forum_down.bmp"
expect missing-image 1 game_forumbtn_down:image-missing

d=$(fresh file-case); mv "$d/data/game_bg.bmp" "$d/data/Game_BG.BMP"
expect file-case 0

d=$(fresh truncated-image); head -c 100 "$root/skin/data/game_bg.bmp" >"$d/data/game_bg.bmp"
expect truncated-image 1 game_bg:image-damaged

# Above the pixel limit: neither tool decodes it, as the launcher would not.
d=$(fresh huge-bg); cp "$root/tests/win/data/login_bg_16000x16000.png" "$d/data/login_bg.png"
expect huge-bg 1 login_bg:image-too-large
d=$(fresh huge-button)
python3 -c 'import struct, sys; open(sys.argv[1], "wb").write(b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54, 0, 0, 54, 40, 30000, 30000, 1, 24, 0, 0, 0, 0, 0, 0))' \
  "$d/data/login_min_normal.bmp"
expect huge-button 1 login_minibtn_normal:image-too-large

# A sound header, pixel data cut short: neither tool can decode it, nor could the launcher.
d=$(fresh undecodable-bg)
python3 - "$d/data/login_bg.png" <<'PY'
import struct, sys, zlib
path = sys.argv[1]
data = open(path, "rb").read()
chunks, at = [], 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    chunks.append((kind, data[at + 8:at + 8 + length]))
    at += 12 + length
pixels = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
out = [(kind, body) for kind, body in chunks if kind != b"IDAT"]
out.insert(next(i for i, (kind, _) in enumerate(out) if kind == b"IEND"),
           (b"IDAT", zlib.compress(pixels[:len(pixels) // 2])))
with open(path, "wb") as f:
    f.write(data[:8])
    for kind, body in out:
        f.write(struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body)))
PY
expect undecodable-bg 1 login_bg:image-damaged

d=$(fresh opaque-bg); convert "$d/data/login_bg.png" -alpha off "PNG24:$d/data/login_bg.png"
expect opaque-bg 1 login_bg:no-transparency

d=$(fresh alpha-no-hole); convert "$d/data/login_bg.png" -alpha set -channel A -evaluate set 50% "PNG32:$d/data/login_bg.png"
expect alpha-no-hole 1 login_bg:no-transparency

d=$(fresh bad-url); set_value "$d" game_forumbtn_url "www.example.com/forum"
expect bad-url 1 game_forumbtn_url:url

# "*." before a public suffix: both tools refuse a single label; the Linux one knows the
# longer suffixes too, from Debian's public suffix list (libpsl), which the Windows one lacks.
d=$(fresh broad-trust); set_value "$d" trusted_hosts "127.0.0.1:8765 *.com"
expect broad-trust 1 trusted_hosts:trust-entry
d=$(fresh public-suffix); set_value "$d" trusted_hosts "127.0.0.1:8765 *.co.uk"
NATIVE_ONLY=1 expect public-suffix 1 trusted_hosts:trust-entry

d=$(fresh emoji); set_value "$d" game_title "星域传说 😀"
expect emoji 1 game_title:codepage

d=$(fresh western); expect western 1 game_title:codepage game_closebtn_callbacktips:codepage -- --codepage 1252

d=$(fresh gbk)
# GBK rather than GB2312: Wine's XML parser refuses the GB2312 label (Windows reads both).
sed 's/encoding="UTF-8"/encoding="GBK"/' "$root/skin/config.xml" | iconv -f UTF-8 -t GBK >"$d/config.xml"
expect gbk 0

d=$(fresh utf16)
iconv -f UTF-8 -t UTF-16 "$root/skin/config.xml" >"$d/config.xml"
expect utf16 0

d=$(fresh twice); sed -i 's|</config>|<game_title>again</game_title></config>|' "$d/config.xml"
expect twice 1 game_title:duplicate

d=$(fresh narrow-page); set_value "$d" login_browserctrl_width 20
expect narrow-page 1 login_browserctrl:invisible

# The operator's error page (optional): an HTML file of the data folder.
add_key() {  # add_key DIR KEY VALUE
  sed -i "s|</config>|<$2>$3</$2></config>|" "$1/config.xml"
}
d=$(fresh error-page); cp "$root/kit/error-page.html" "$d/data/offline.html"; add_key "$d" error_page offline.html
expect error-page 0
d=$(fresh error-page-missing); add_key "$d" error_page offline.html
expect error-page-missing 1 error_page:page-missing
d=$(fresh error-page-image); add_key "$d" error_page login_close_over.bmp
expect error-page-image 1 error_page:page-format error_page:page-extension
d=$(fresh error-page-text); cp "$root/kit/error-page.html" "$d/data/offline.txt"; add_key "$d" error_page offline.txt
expect error-page-text 1 error_page:page-extension
d=$(fresh error-page-address); add_key "$d" error_page "http://127.0.0.1:8765/offline.html"
expect error-page-address 1 error_page:page-path

# Trust: no list at all is a finding of its own; a list must hold hosts and the login page's.
d=$(fresh no-trust); sed -i '/<trusted_hosts>/d' "$d/config.xml"
expect no-trust 1 trusted_hosts:no-trust
d=$(fresh empty-trust); set_value "$d" trusted_hosts ""
expect empty-trust 1 trusted_hosts:no-trust
d=$(fresh bad-trust); set_value "$d" trusted_hosts "127.0.0.1:8765, http://example.com/ *."
expect bad-trust 1 trusted_hosts:trust-entry
d=$(fresh login-untrusted); set_value "$d" trusted_hosts "example.com 127.0.0.1:8766"
expect login-untrusted 1 login_url:not-trusted

# The optional scale key: a percentage from 100 to 300 or auto; anything else is reported.
add_key() {  # add_key DIR KEY VALUE
  sed -i "s|</config>|<$2>$3</$2></config>|" "$1/config.xml"
}
d=$(fresh scale-200); add_key "$d" scale 200
expect scale-200 0
d=$(fresh scale-auto); add_key "$d" scale auto
expect scale-auto 0
d=$(fresh scale-percent-sign); add_key "$d" scale "150%"
expect scale-percent-sign 1 scale:scale
d=$(fresh scale-too-large); add_key "$d" scale 301
expect scale-too-large 1 scale:scale
d=$(fresh scale-typo); add_key "$d" sacle 200
expect scale-typo 1 sacle:unknown
grep -qF '"suggestion": "scale"' <<<"$("$tool" --json "$d")" && ok "scale-typo: suggests scale" || bad "scale-typo: no suggestion"

# Edge cases of XML itself, where the parser's verdict decides.
d=$(fresh space-before-declaration); sed -i '1s/^/\n/' "$d/config.xml"
expect space-before-declaration 2

d=$(fresh double-hyphen); sed -i 's|<config>|<config><!-- a -- b -->|' "$d/config.xml"
expect double-hyphen 2

d=$(fresh internal-entity)
sed -i -e 's|^<config>|<!DOCTYPE config [<!ENTITY host "http://127.0.0.1:8765">]>\n<config>|' \
  -e 's|<login_url>http://127.0.0.1:8765/|<login_url>\&host;/|' "$d/config.xml"
expect internal-entity 0

d=$(fresh comment-in-value)
sed -i 's|<login_minibtn_width>30<|<login_minibtn_width>3<!-- x -->0<|' "$d/config.xml"
expect comment-in-value 0

# The GB2312 label: read on Windows and by the Linux tool, refused by Wine's XML parser, so
# the Windows tool under Wine is not asked.
d=$(fresh gb2312)
sed 's/encoding="UTF-8"/encoding="GB2312"/' "$root/skin/config.xml" | iconv -f UTF-8 -t GB2312 >"$d/config.xml"
NATIVE_ONLY=1 expect gb2312 0

# The same table through the Windows tool: same exit status, same keys and kinds.
exe="${1}/skincheck.exe"
if [ -f "$exe" ]; then
  LAUNCHER_ARCH="$(sed -n 's/^#define LAUNCHER_ARCH "\(.*\)"$/\1/p' "$1/generated/Version.h")"
  export LAUNCHER_ARCH
  . "$root/scripts/wine-env.sh"
  ensure_display >/dev/null 2>&1
  wine_prefix_ready
  trap 'rm -rf "$work"; [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null' EXIT
  findings() { grep -o '"key": "[^"]*", "kind": "[^"]*"\|"login_page": {[^}]*}' | sort; }
  for name in "${cases[@]}"; do
    read -r -a args <<<"${case_args[$name]:-}"
    [ ${#args[@]} -gt 0 ] || args=(--codepage 936)
    native=$("$tool" --json "${args[@]}" "$work/$name" 2>/dev/null); native_status=$?
    "$WINELOADER" "$exe" --json "${args[@]}" "Z:${work//\//\\}\\$name" >"$work/windows.json" 2>/dev/null
    windows_status=$?
    windows=$(tr -d '\r' <"$work/windows.json")
    if [ "$native_status" != "$windows_status" ]; then
      bad "$name: Windows tool exit status $windows_status, Linux tool $native_status"
      echo "$windows" | head -n 5 >&2
    elif [ "$(findings <<<"$native")" != "$(findings <<<"$windows")" ]; then
      bad "$name: the Windows tool reports differently"
      diff <(findings <<<"$native") <(findings <<<"$windows") >&2
    else
      ok "$name: the Windows tool agrees"
    fi
  done
  "$WINELOADER" "$exe" --json --bogus >"$work/bad.json" 2>/dev/null; status=$?
  out=$(tr -d '\r' <"$work/bad.json")
  [ "$status" = 2 ] && grep -qF '{"error": "unknown option --bogus"}' <<<"$out" &&
    ok "bad option: the Windows tool agrees" || bad "bad option, Windows tool: status $status, '$out'"
  "$WINELOADER" "$exe" "Z:${work//\//\\}\\twice" >"$work/windows.txt" 2>/dev/null
  grep -q "game_title \[duplicate\] defined more than once; the last value counts" "$work/windows.txt" &&
    ok "twice: the Windows tool names no line it cannot know" || bad "twice, Windows tool: $(cat "$work/windows.txt")"
fi

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all skin checks as expected"
