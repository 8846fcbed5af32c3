#!/usr/bin/env bash
# The page developer kit in headless Chromium: the window.external stand-in against a page of
# checks, and the example login and game pages driven through it. Needs no Wine ($1 unused).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
browser="$(command -v chromium || true)"
[ -n "$browser" ] || { echo "FAIL: chromium is not installed (scripts/install-deps.sh)" >&2; exit 1; }
work="$(mktemp -d /tmp/page-kit.XXXXXX)"
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/site/test"
cp -r "$root/kit" "$work/site/kit"
cp "$root/tests/e2e/pagekit/standin-test.html" "$work/site/test/"

# A local server on a free port of 127.0.0.1.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work/site" && exec python3 -m http.server "$port" --bind 127.0.0.1) >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/test/standin-test.html')" 2>/dev/null && break
  sleep 0.1
done

timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --disable-dev-shm-usage \
  --user-data-dir="$work/profile" --virtual-time-budget=15000 \
  --dump-dom "http://127.0.0.1:$port/test/standin-test.html" >"$work/dom.html" 2>"$work/chromium.log"

# Every check line, as the page wrote it.
sed -n '/<pre id="result">/,/<\/pre>/p' "$work/dom.html" | sed -e 's/<[^>]*>//g' -e 's/&amp;/\&/g' \
  -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' | grep -v '^$'
grep -q "DONE [0-9]* passed, 0 failed" "$work/dom.html" || {
  echo "FAIL: the page's checks did not all pass" >&2
  tail -n 20 "$work/chromium.log" >&2
  exit 1
}
echo "ok: the stand-in and the example pages behave as the launcher does"
