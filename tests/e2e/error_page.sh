#!/usr/bin/env bash
# The launcher's built-in error page (kit/error-page.html, the file compiled into launcher.exe)
# in headless Chromium: the texts it shows and where its retry link goes, for the parameters
# as the launcher passes them (after '#') and as an operator would try them (after '?'), with
# the skin's texts of the page and without. Needs no Wine ($1, the build folder, only keeps the
# screenshot of the English skin's page).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
browser="$(command -v chromium || true)"
[ -n "$browser" ] || { echo "FAIL: chromium is not installed (scripts/install-deps.sh)" >&2; exit 1; }
work="$(mktemp -d /tmp/error-page.XXXXXX)"
trap 'rm -rf "$work"' EXIT
page="file://$root/kit/error-page.html"
failures=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# dom NAME ADDRESS: the page's document after its script ran, in $work/NAME.html.
dom() {
  timeout 60 "$browser" --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --disable-dev-shm-usage \
    --user-data-dir="$work/profile" --virtual-time-budget=3000 \
    --dump-dom "$2" >"$work/$1.html" 2>>"$work/chromium.log"
}

# shown NAME: "reason|code|retry href or -|retry shown|hint shown" read from the document.
shown() {
  python3 - "$work/$1.html" <<'EOF'
import sys
from html.parser import HTMLParser

class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.text, self.attrs, self.current = {}, {}, None
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("id"):
            self.current = attrs["id"]
            self.attrs[self.current] = attrs
            self.text.setdefault(self.current, "")
    def handle_endtag(self, tag):
        self.current = None
    def handle_data(self, data):
        if self.current:
            self.text[self.current] += data

p = Page()
p.feed(open(sys.argv[1], encoding="utf-8").read())
def style(id):
    return p.attrs.get(id, {}).get("style", "").replace(" ", "")
# The style sheet shows the link and hides the hint; the script changes either in place.
def visible(id):
    return "display:block" in style(id) if id == "hint" else "display:none" not in style(id)
retry = p.attrs.get("retry", {}).get("href", "-")
print("|".join([p.text.get("reason", "").strip(), p.text.get("code", "").strip(),
                retry if visible("retry") else "-",
                "retry" if visible("retry") else "no retry",
                "hint" if visible("hint") else "no hint"]))
EOF
}

# texts NAME: "document title|heading|retry link's text|hint" read from the document.
texts() {
  python3 - "$work/$1.html" <<'EOF'
import re, sys, html
dom = open(sys.argv[1], encoding="utf-8").read()
def text(pattern):
    m = re.search(pattern, dom, re.S)
    return html.unescape(re.sub(r"<[^>]*>", "", m.group(1))).strip() if m else "-"
print("|".join([text(r"<title>(.*?)</title>"), text(r'<h1 id="title">(.*?)</h1>'),
                text(r'<a id="retry"[^>]*>(.*?)</a>'), text(r'<p id="hint"[^>]*>(.*?)</p>')]))
EOF
}

expect_texts() {  # expect_texts NAME WANTED
  local got
  got=$(texts "$1")
  if [ "$got" = "$2" ]; then ok "$1 texts: $got"; else bad "$1 texts: got '$got', wanted '$2'"; fi
}

expect() {  # expect NAME WANTED
  local got
  got=$(shown "$1")
  if [ "$got" = "$2" ]; then ok "$1: $got"; else bad "$1: got '$got', wanted '$2'"; fi
}

# As the launcher passes a failure: the address encoded as the launcher encodes it ('&', '='
# and '#' escaped, ':' '/' '?' kept), the status, and the reason in UTF-8.
reason_enc="%E6%89%BE%E4%B8%8D%E5%88%B0%E6%9C%8D%E5%8A%A1%E5%99%A8%EF%BC%8C%E8%AF%B7%E6%A3%80%E6%9F%A5%E7%BD%91%E7%BB%9C%E8%BF%9E%E6%8E%A5%E6%88%96%E7%A8%8D%E5%90%8E%E5%86%8D%E8%AF%95%E3%80%82"
failed_enc="http://h:8080/a/b.html?x%3D1%26y%3D2%23f"
dom launcher "$page#url=$failed_enc&status=0x800C0005&reason=$reason_enc"
expect launcher "找不到服务器，请检查网络连接或稍后再试。|错误代码：0x800C0005|http://h:8080/a/b.html?x=1&y=2#f|retry|no hint"

# An operator trying the page with a query: the same parameters read from there.
dom query "$page?url=https%3A%2F%2Flogin.example%2Fp%3Fa%3D%E4%B8%AD&status=503&reason=%E6%9C%8D%E5%8A%A1%E5%99%A8%E7%B9%81%E5%BF%99"
expect query "服务器繁忙|错误代码：503|https://login.example/p?a=中|retry|no hint"

# A file address, as the launcher passes a failed local page (its own escapes escaped again).
dom file "$page#url=file:///C:/g/login%25201.html&status=0x800C0006"
expect file "页面无法打开，请稍后再试。|错误代码：0x800C0006|file:///C:/g/login%201.html|retry|no hint"

# Nothing given: the general reason, no code, no link, the F5 hint.
dom bare "$page"
expect bare "页面无法打开，请稍后再试。||-|no retry|hint"

# Addresses a link must never carry: no link, the hint instead.
dom script "$page#url=javascript:alert(1)&status=404"
expect script "页面无法打开，请稍后再试。|错误代码：404|-|no retry|hint"
dom data "$page#url=data%3Atext%2Fhtml%2C%3Cb%3Ex&status=404"
expect data "页面无法打开，请稍后再试。|错误代码：404|-|no retry|hint"

# Markup in a reason is text, and a malformed escape leaves the general reason.
dom markup "$page#reason=%3Cb%20id%3Dinjected%3Ex%3C%2Fb%3E&status=500"
expect markup "<b id=injected>x</b>|错误代码：500|-|no retry|hint"
grep -q 'id="injected"' "$work/markup.html" && bad "markup: the reason became an element" || ok "markup: no element made"
dom malformed "$page#reason=%E6%89%BE%ZZ&url=http%3A%2F%2Fh%2F"
expect malformed "页面无法打开，请稍后再试。||http://h/|retry|no hint"

# The query wins over the fragment for a name both have.
dom both "$page?status=1#status=2&url=http%3A%2F%2Fh%2F"
expect both "页面无法打开，请稍后再试。|错误代码：1|http://h/|retry|no hint"

# The skin's texts of the page, as the launcher passes them when the skin sets them: the
# heading is the document's title too, the label before the status takes a space unless it
# ends in an East Asian or full-width character; without them the page keeps its own.
expect_texts bare "页面无法打开|页面无法打开|重试|请按 F5 键重试。"
dom english "$page#url=http%3A%2F%2Fh%2F&status=0x800C0005&reason=Server%20not%20found.&title=Page%20unavailable&retry=Try%20again&hint=Press%20F5.&errorcode=Error%20code%3A"
expect english "Server not found.|Error code: 0x800C0005|http://h/|retry|no hint"
expect_texts english "Page unavailable|Page unavailable|Try again|Press F5."
dom cyrillic "$page#status=404&title=%D0%9F%D0%BE%D0%BC%D0%B8%D0%BB%D0%BA%D0%B0&hint=%D0%9D%D0%B0%D1%82%D0%B8%D1%81%D0%BD%D1%96%D1%82%D1%8C%20F5&errorcode=%D0%9A%D0%BE%D0%B4%3A"
expect cyrillic "页面无法打开，请稍后再试。|Код: 404|-|no retry|hint"
expect_texts cyrillic "Помилка|Помилка|重试|Натисніть F5"
dom fullwidth "$page#status=404&errorcode=%E9%94%99%E8%AF%AF%E7%A0%81%EF%BC%9A"
expect fullwidth "页面无法打开，请稍后再试。|错误码：404|-|no retry|hint"
dom ideograph "$page#status=404&errorcode=%E4%BB%A3%E7%A0%81"
expect ideograph "页面无法打开，请稍后再试。|代码404|-|no retry|hint"
dom markup-title "$page#title=%3Cb%20id%3Dinjected%3Ex%3C%2Fb%3E"
grep -q 'id="injected"' "$work/markup-title.html" && bad "markup-title: the title became an element" ||
  ok "markup-title: no element made"

# The English sample skin's page as the launcher shows it for a server that is not found, kept
# as e2e-error-page-en.png in the build folder (or the scratch folder) to be looked at.
fragment=$(python3 - "$root/skin-en/config.xml" <<'PY'
import sys, urllib.parse, xml.etree.ElementTree as ET
cfg = {c.tag: (c.text or "").strip() for c in ET.parse(sys.argv[1]).getroot()}
q = lambda v: urllib.parse.quote(v, safe="-._~!$*(),;:@/?")
print("&".join(["url=" + q("http://127.0.0.1:8765/login.html"), "status=0x800C0005",
                "reason=" + q(cfg["error_reason_servernotfound"]),
                "title=" + q(cfg["error_page_title"]), "retry=" + q(cfg["error_page_retry"]),
                "hint=" + q(cfg["error_page_hint"]), "errorcode=" + q(cfg["error_page_errorcode"])]))
PY
)
shots="$work"
[ -n "${1:-}" ] && [ -d "$1" ] && shots="$(cd "$1" && pwd)"
rm -f "$shots/e2e-error-page-en.png"
timeout 60 "$browser" --headless --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --disable-dev-shm-usage \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=420,260 --virtual-time-budget=3000 \
  --screenshot="$shots/e2e-error-page-en.png" "$page#$fragment" >/dev/null 2>>"$work/chromium.log"
dom english-skin "$page#$fragment"
expect english-skin "The server was not found. Check your network connection or try again later.|Error code: 0x800C0005|http://127.0.0.1:8765/login.html|retry|no hint"
expect_texts english-skin "This page cannot be opened|This page cannot be opened|Try again|Press F5 to try again."
[ -s "$shots/e2e-error-page-en.png" ] && ok "english-skin: screenshot kept: $shots/e2e-error-page-en.png" ||
  bad "english-skin: no screenshot"

# The kit's example of an operator's own page reads the same parameters from its query.
dom example "file://$root/kit/examples/error.html?url=http%3A%2F%2Fh%2Fp%3Fa%3D1%26b%3D2&status=404&reason=%E9%A1%B5%E9%9D%A2%E4%B8%8D%E5%AD%98%E5%9C%A8%E3%80%82"
python3 - "$work/example.html" <<'PY' && ok "example: reason, status and retry from the query" || bad "example: $(grep -o '<a id="retry"[^>]*>' "$work/example.html")"
import sys
dom = open(sys.argv[1], encoding="utf-8").read()
sys.exit(0 if all(s in dom for s in ['<p id="reason">页面不存在。</p>', '<span id="status">404</span>',
                                      'href="http://h/p?a=1&amp;b=2"']) else 1)
PY

# The retry itself, in a frame served from one origin with a page of checks: it goes to the
# failed address and takes the error page's place in the history.
mkdir -p "$work/site/kit" "$work/site/test"
cp "$root/kit/error-page.html" "$work/site/kit/"
cp "$root/tests/e2e/errorpage/"*.html "$work/site/test/"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work/site" && exec python3 -m http.server "$port" --bind 127.0.0.1) >"$work/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/test/target.html')" 2>/dev/null && break
  sleep 0.1
done
timeout 60 "$browser" --headless --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --disable-dev-shm-usage \
  --user-data-dir="$work/profile" --virtual-time-budget=10000 \
  --dump-dom "http://127.0.0.1:$port/test/retry-test.html" >"$work/retry.html" 2>>"$work/chromium.log"
sed -n '/<pre id="result">/,/<\/pre>/p' "$work/retry.html" | sed -e 's/<[^>]*>//g' -e 's/&amp;/\&/g' | grep -v '^$'
grep -q "DONE [1-9][0-9]* passed, 0 failed" "$work/retry.html" && ok "retry: the failed address, in place of the error page" ||
  bad "retry: the checks did not all pass"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; tail -n 5 "$work/chromium.log" >&2; exit 1; }
echo "ok: the error page shows its texts and retries the address it was given"
