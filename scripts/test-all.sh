#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests, fuzzers (bounded), the Windows
# tests under wine64, the end-to-end runs of the launcher, the i686 build of the launcher and
# of every Windows test program and benchmark with the release's import check, and a check
# that no test was skipped. Ends with one summary line "N passed, N failed".
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${LAUNCHER_BUILD:-$root/build}"
fuzz_seconds="${FUZZ_SECONDS:-30}"
jobs="${JOBS:-2}"

bash scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }
# The double-byte tests run under code page 936, which Wine takes from this locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  echo "the zh_CN.UTF-8 locale is missing (scripts/install-deps.sh makes it)"
  echo "0 passed, 1 failed"
  exit 1
fi
# A prefix of the test run's own: Wine programs of one prefix share one server and one
# desktop, so a launcher left running elsewhere (a demo, another display) would disturb
# the tests' windows.
export LAUNCHER_WINEPREFIX="${LAUNCHER_WINEPREFIX:-$build/wine-prefix}"
. scripts/wine-env.sh

mkdir -p "$build"
rm -f "$build"/*-ctest.log "$build"/*/Testing/Temporary/LastTest.log
passed=0
failed=0
failures=()
pass() { passed=$((passed + $1)); }
fail() { failed=$((failed + $1)); failures+=("$2"); }
section() { printf '\n==== %s\n' "$*"; }

# Counts from ctest's "N% tests passed, F tests failed out of T".
ctest_counts() {
  local log="$1" name="$2" line total bad
  line=$(grep -E 'tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then fail 1 "$name: no tests ran"; return; fi
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  pass $((total - bad))
  [ "$bad" -gt 0 ] && fail "$bad" "$name"
}

section "native unit tests"
if cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLAUNCHER_TESTS=ON >/dev/null &&
   cmake --build "$build/native" -j "$jobs"; then
  ctest --test-dir "$build/native" --output-on-failure -j "$jobs" 2>&1 | tee "$build/native-ctest.log" | tail -n 5
  ctest_counts "$build/native-ctest.log" "native unit tests"
else
  fail 1 "native build"
fi

section "fuzzers (${fuzz_seconds}s each, ASan/UBSan)"
if CC=clang CXX=clang++ cmake -S . -B "$build/fuzz" -G Ninja -DLAUNCHER_FUZZ=ON -DLAUNCHER_TESTS=OFF >/dev/null &&
   cmake --build "$build/fuzz" -j "$jobs"; then
  for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    if bash scripts/run-fuzzer.sh "$target" "$fuzz_seconds" "$build/fuzz"; then
      echo "$name: $(grep -E 'stat::number_of_executed_units' "$build/fuzz/$name.log" | awk '{print $2}') runs, no findings"
      pass 1
    else
      tail -n 30 "$build/fuzz/$name.log"
      fail 1 "fuzzer $name"
    fi
  done
else
  fail 1 "fuzz build"
fi

section "Windows build (x86_64) and tests under wine64"
if cmake -S . -B "$build/win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake \
     -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON >/dev/null &&
   cmake --build "$build/win64" -j "$jobs"; then
  ensure_display
  wine_prefix_ready
  ws=$(wineserver_bin)
  $ws -p 2>/dev/null
  # The first program of a Wine session starts the system's services, which live on and
  # keep the output pipes they inherit: start them here, not under ctest's pipes.
  "$WINELOADER" wineboot >/dev/null 2>&1 </dev/null
  ctest --test-dir "$build/win64" --output-on-failure 2>&1 | tee "$build/win64-ctest.log" | tail -n 15
  ctest_counts "$build/win64-ctest.log" "Windows tests"

  section "end-to-end runs of the launcher"
  # A fresh Wine session for the real launcher. Not one begun by wineboot: in such a
  # session the launcher's browser never starts its first navigation.
  $ws -k 2>/dev/null
  $ws -w 2>/dev/null
  $ws -p 2>/dev/null
  for script in tests/e2e/*.sh; do
    [ -f "$script" ] || continue
    [ "$(basename "$script")" = lib.sh ] && continue
    if bash "$script" "$build/win64" >"$build/e2e-$(basename "$script" .sh).log" 2>&1; then
      echo "PASS $script"
      pass 1
    else
      echo "FAIL $script"
      tail -n 30 "$build/e2e-$(basename "$script" .sh).log"
      fail 1 "$script"
    fi
  done
  $ws -k 2>/dev/null
else
  fail 1 "Windows x86_64 build"
fi

section "i686 build (the shipped product, every test program and benchmark) and its imports"
# Nothing 32-bit runs here: the i686 build is compiled and linked, warnings as errors, so that
# what only i686 rejects (a calling convention, a pointer squeezed into 32 bits) is caught.
if cmake -S . -B "$build/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake \
     -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null &&
   cmake --build "$build/win32" -j "$jobs"; then
  echo "i686: $(ls "$build"/win32/*.exe | wc -l) programs built"
  pass 1
  if bash scripts/check-imports.sh "$build/win32/launcher.exe"; then pass 1; else fail 1 "i686 imports"; fi
else
  fail 1 "i686 build"
fi

section "no test skipped or left unrun"
skips=$(grep -h -E ': Skipped|\[  SKIPPED \]|\*\*\*Skipped|Not Run' "$build"/native-ctest.log \
          "$build"/win64-ctest.log "$build"/native/Testing/Temporary/LastTest.log \
          "$build"/win64/Testing/Temporary/LastTest.log 2>/dev/null | sort -u)
if [ -z "$skips" ]; then
  echo "none"
  pass 1
else
  echo "$skips"
  fail 1 "skipped tests"
fi

section "release package (unsigned), its contents, and a second build of it elsewhere"
rm -f "$build"/launcher-*-win32.zip
if env -u LAUNCHER_SIGN_PKCS12 JOBS="$jobs" bash scripts/release.sh --build "$build/win32" --out "$build" \
     --verify-reproducible >"$build/release.log" 2>&1; then
  grep -E '^(unsigned|package|reproducible):' "$build/release.log"
  pass 1
  if bash scripts/check-package.sh "$build"/launcher-*-win32.zip --native-skincheck "$build/native/skincheck"; then
    pass 1
  else
    fail 1 "release package contents"
  fi
else
  tail -n 30 "$build/release.log"
  fail 1 "release command"
fi

[ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
echo
if [ "$failed" -gt 0 ]; then
  # The failed assertions again, so that the end of the output says why.
  for log in "$build/native-ctest.log" "$build/win64-ctest.log"; do
    [ -f "$log" ] && grep -A 3 -E ': Failure$|\[  FAILED  \]' "$log" | head -n 40
  done
  printf 'failed: %s\n' "${failures[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
