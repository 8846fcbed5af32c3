# Sourced by bench/startup.sh and scripts/quality-report.sh: the sample pages served on a
# free local port, and the programs laid out as shipped, each in a folder of its own.

# Serves skin/pages on 127.0.0.1; sets BENCH_URL (the login page), BENCH_HOST (its host and
# port) and BENCH_SERVER_PID.
bench_serve_pages() {
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/skin/pages" >/dev/null 2>&1 &
  BENCH_SERVER_PID=$!
  BENCH_URL="http://127.0.0.1:$port/login.html"
  BENCH_HOST="127.0.0.1:$port"
  local _
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('$BENCH_URL', timeout=1)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the sample pages could not be served" >&2
  return 1
}

# RUN/launcher (the launcher with the sample skin, its login page at BENCH_URL), RUN/floor
# (both floors) and, given a profile build folder, RUN/profile (its launcher, same skin).
bench_install() {  # bench_install RUN BUILD [PROFILE_BUILD]
  local run="$1" build="$2" profile="${3:-}" dir
  mkdir -p "$run/launcher" "$run/floor"
  cp "$build/launcher.exe" "$run/launcher/"
  cp "$build/floor_window.exe" "$build/floor_browser.exe" "$run/floor/"
  for dir in launcher ${profile:+profile}; do
    mkdir -p "$run/$dir"
    cp -r "$root/skin/data" "$run/$dir/"
    # The served host is the trusted one: otherwise the launcher would refuse its own login page
    # and hand it to the player's browser.
    sed -e "s#<login_url>[^<]*</login_url>#<login_url>$BENCH_URL</login_url>#" \
      -e "s#<trusted_hosts>[^<]*</trusted_hosts>#<trusted_hosts>$BENCH_HOST</trusted_hosts>#" \
      "$root/skin/config.xml" >"$run/$dir/config.xml"
  done
  [ -n "$profile" ] && cp "$profile/launcher.exe" "$run/profile/"
  return 0
}
