#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests, fuzzers (bounded), the Windows
# tests and the end-to-end runs of the launcher on the shipped i686 build under Debian's 32-bit
# Wine, the x86_64 build of the launcher (warnings as errors, every test program and benchmark
# checked) with the release's import check, the release package built twice, and a check that
# no test was skipped. Ends with the time of each section and one summary line
# "N passed, N failed".
#
# On a machine that refuses 32-bit programs the Windows tests run on the x86_64 build instead,
# and the first and last lines of the output say that the i686 run was not done.
#
# The Windows tests run side by side in slots (WINE_SLOTS, default 4), each with an X display,
# a Wine prefix (copied once from one made here) and a Wine server of its own, so that no test
# sees another's windows, focus or hot keys. They mostly wait for the display, so the builds,
# the native tests and the fuzzers run meanwhile, at a lower priority.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${LAUNCHER_BUILD:-$root/build}"
fuzz_seconds="${FUZZ_SECONDS:-30}"
jobs="${JOBS:-2}"
slots="${WINE_SLOTS:-4}"
started=$(date +%s.%N)

bash scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }
. scripts/wine-env.sh
# The Windows tests run on the build players get, where the machine can run it; the other
# architecture is built and checked for its diagnostics.
if runs_32bit_programs; then
  tested=i686 other=x86_64
  not_done=""
else
  tested=x86_64 other=i686
  not_done="NOT DONE: the i686 run (the shipped build). This machine refuses 32-bit programs, so the Windows tests run on the x86_64 build in its place. Check with: /usr/lib/wine/wine --version (or an 'as --32' / 'ld -m elf_i386' program that exits with 42)."
  echo "$not_done"
fi
dir_of() { if [ "$1" = i686 ]; then echo win32; else echo win64; fi; }
tested_dir="$(dir_of "$tested")" other_dir="$(dir_of "$other")"
export LAUNCHER_ARCH="$tested"
# The double-byte tests run under code page 936, which Wine takes from this locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  echo "the zh_CN.UTF-8 locale is missing (scripts/install-deps.sh makes it)"
  echo "0 passed, 1 failed"
  exit 1
fi
# A prefix of the test run's own: Wine programs of one prefix share one server and one
# desktop, so a launcher left running elsewhere (a demo, another display) would disturb
# the tests' windows. It is the template of the slots' prefixes.
export LAUNCHER_WINEPREFIX="${LAUNCHER_WINEPREFIX:-$build/wine-prefix}"
. scripts/wine-env.sh
template="$WINEPREFIX"

mkdir -p "$build"
results="$build/results"
rm -rf "$results"
mkdir -p "$results"
rm -f "$build"/*-ctest.log "$build"/*/Testing/Temporary/LastTest.log "$build"/e2e-*.log

# Each section writes its counts and its times to files of its own, so that sections can run
# as background jobs: "pass N", "fail N WHAT" lines; "NAME WALL CPU" for the times.
pass() { echo "pass $1" >>"$results/$section_file.counts"; }
fail() { echo "fail $1 $2" >>"$results/$section_file.counts"; }
section() { printf '\n==== %s\n' "$*"; }
# Runs FUNCTION as the section NAME and records its wall time and the CPU time of everything
# it waited for (user + system, children included).
timed() {  # timed NAME FUNCTION
  local name="$1" fn="$2" t0 t1
  t0=$(date +%s.%N)
  (
    section_file="$name"
    "$fn"
    # The CPU time of this subshell's waited-for children (cutime + cstime of its stat line;
    # bash's `times` answers 0 in a subshell).
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f\n", ($16 + $17) / hz }' "/proc/$BASHPID/stat" \
      >"$results/$name.cpu"
  )
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f\n", b - a }' >"$results/$name.wall"
}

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

# CPU-bound work runs below the Windows tests, which wait on the display and time their waits.
low() { nice -n 10 "$@"; }

# ---- sections --------------------------------------------------------------------------------

windows_configure() {  # windows_configure ARCH [nice]: its build folder, configured
  ${2:+nice -n 10} cmake -S . -B "$build/$(dir_of "$1")" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$1.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
}

windows_build() {
  section "Windows build ($tested, the tested one), warnings as errors"
  if windows_configure "$tested" && cmake --build "$build/$tested_dir" -j "$jobs"; then
    touch "$results/$tested_dir.built"
    if bash scripts/check-imports.sh "$build/$tested_dir/launcher.exe"; then pass 1; else fail 1 "$tested imports"; fi
  else
    fail 1 "Windows $tested build"
  fi
}

native_configure() {
  low cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLAUNCHER_TESTS=ON >/dev/null
}

# Made while the Windows build runs: the template prefix, and the Linux skin checker that an
# end-to-end script compares the Windows one with.
prefix_template() {
  wine_prefix_ready
  native_configure && low cmake --build "$build/native" -j "$jobs" --target skincheck ||
    fail 1 "native skin checker build"
}

# Slot N: an X display, a copy of the template prefix and a running Wine server. The
# emulator (scripts/wine-run) picks the slot ctest gives a test (resource "wine").
slot_dir() { echo "$build/wine-slots/$1"; }
slot_env() {  # slot_env N: the slot's DISPLAY and WINEPREFIX for this shell
  export DISPLAY LAUNCHER_WINEPREFIX WINEPREFIX
  DISPLAY="$(cat "$(slot_dir "$1")/display")"
  LAUNCHER_WINEPREFIX="$(slot_dir "$1")/prefix"
  WINEPREFIX="$LAUNCHER_WINEPREFIX"
}
slots_up() {
  local n dir resources="$build/wine-slots/resources.json" ids=()
  rm -rf "$build/wine-slots"
  for n in $(seq 1 "$slots"); do
    dir=$(slot_dir "$n")
    mkdir -p "$dir"
    wine_prefix_clone "$template" "$dir/prefix"
    (
      unset DISPLAY
      start_display || exit 1
      echo "$DISPLAY" >"$dir/display"
      echo "$XVFB_PID" >"$dir/xvfb.pid"
    ) || return 1
    ids+=("{\"id\": \"$n\", \"slots\": 1}")
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine": [%s]}]}\n' \
    "$(IFS=,; echo "${ids[*]}")" >"$resources"
}
slot_session() {  # slot_session N [wineboot]: a new Wine session in slot N, its services
  # (with wineboot) started here, not under ctest's pipes
  (slot_env "$1"; wine_new_session "${2:-}")
}
slots_down() {
  local n dir
  for n in $(seq 1 "$slots"); do
    dir=$(slot_dir "$n")
    [ -d "$dir" ] || continue
    (slot_env "$n"; "$(wineserver_bin)" -k 2>/dev/null)
    [ -f "$dir/xvfb.pid" ] && kill "$(cat "$dir/xvfb.pid")" 2>/dev/null
  done
}

windows_tests() {
  section "Windows tests and end-to-end runs of the $tested build under $WINELOADER ($slots slots)"
  if ! slots_up; then fail 1 "Windows test slots"; return; fi
  local n
  for n in $(seq 1 "$slots"); do slot_session "$n" wineboot & done
  wait
  LAUNCHER_WINE_SLOTS="$build/wine-slots" ctest --test-dir "$build/$tested_dir" --output-on-failure \
    -j "$slots" --resource-spec-file "$build/wine-slots/resources.json" 2>&1 |
    tee "$build/windows-ctest.log" | tail -n 25
  ctest_counts "$build/windows-ctest.log" "Windows tests ($tested)"
}

# One end-to-end script in slot N, in a fresh Wine session. Not one begun by wineboot: in
# such a session the launcher's browser never starts its first navigation.
e2e_one() {  # e2e_one N SCRIPT
  local name
  name=$(basename "$2" .sh)
  slot_session "$1"
  if (slot_env "$1"; bash "$2" "$build/$tested_dir") >"$build/e2e-$name.log" 2>&1; then
    echo "PASS $2"
    pass 1
  else
    echo "FAIL $2"
    tail -n 30 "$build/e2e-$name.log"
    fail 1 "$2"
  fi
}

# The signed release rebuilds the shared launcher with another icon and back: alone, after the
# other tests (the other end-to-end scripts are ctest tests, scripts/e2e-slot.sh).
signed_release() {
  section "the signed release"
  e2e_one 1 tests/e2e/signed_release.sh
}

windows_side() {
  if [ ! -f "$results/$tested_dir.built" ]; then return; fi
  windows_tests
  signed_release
  slots_down
}

native_tests() {
  section "native unit tests"
  if native_configure && low cmake --build "$build/native" -j "$jobs"; then
    low ctest --test-dir "$build/native" --output-on-failure -j "$jobs" 2>&1 | tee "$build/native-ctest.log" | tail -n 5
    ctest_counts "$build/native-ctest.log" "native unit tests"
  else
    fail 1 "native build"
  fi
}

fuzz_build() {
  section "fuzzer build (ASan/UBSan)"
  CC=clang CXX=clang++ low cmake -S . -B "$build/fuzz" -G Ninja -DLAUNCHER_FUZZ=ON -DLAUNCHER_TESTS=OFF >/dev/null &&
    low cmake --build "$build/fuzz" -j "$jobs" || fail 1 "fuzz build"
}

fuzz_one() {  # fuzz_one TARGET
  local name
  name=$(basename "$1")
  if low bash scripts/run-fuzzer.sh "$1" "$fuzz_seconds" "$build/fuzz"; then
    echo "$name: $(grep -E 'stat::number_of_executed_units' "$build/fuzz/$name.log" | awk '{print $2}') runs, no findings"
    pass 1
  else
    tail -n 30 "$build/fuzz/$name.log"
    fail 1 "fuzzer $name"
  fi
}

fuzzers() {
  section "fuzzers (${fuzz_seconds}s each, two at a time, ASan/UBSan)"
  local target running=0
  rm -f "$build"/fuzz/fuzz_*.out
  for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    # Their lines are printed at the end, so that two never mix.
    fuzz_one "$target" >"$build/fuzz/$(basename "$target").out" 2>&1 &
    running=$((running + 1))
    if [ "$running" -ge 2 ]; then
      wait -n
      running=$((running - 1))
    fi
  done
  wait
  cat "$build"/fuzz/fuzz_*.out
}

other_build() {
  section "$other build: the product built, linked and its imports checked; every test program and benchmark checked"
  # The other architecture's compiler sees what the tested one does not (a pointer squeezed
  # into 32 bits, a calling convention): the product is compiled and linked, warnings as
  # errors, and the test programs and benchmarks, which run on the tested build, are compiled
  # for their diagnostics alone, against the precompiled headers of the test programs.
  local checks="$build/$other_dir/typecheck.txt"
  if windows_configure "$other" nice &&
     low cmake --build "$build/$other_dir" -j "$jobs" --target launcher skincheck stand_in_client &&
     low ninja -C "$build/$other_dir" CMakeFiles/win_test_support.dir/cmake_pch.hxx.gch >/dev/null &&
     python3 scripts/typecheck.py "$build/$other_dir" tests/win bench/win >"$checks" &&
     low xargs -d '\n' -P "$jobs" -I{} bash -c {} <"$checks"; then
    echo "$other: $(ls "$build/$other_dir"/*.exe | wc -l) programs built, $(wc -l <"$checks") test and benchmark sources checked"
    pass 1
    touch "$results/$other_dir.built"
    if bash scripts/check-imports.sh "$build/$other_dir/launcher.exe"; then pass 1; else fail 1 "$other imports"; fi
  else
    fail 1 "$other build"
  fi
}

release() {
  section "release package and setup (unsigned), their contents, and a second build of them elsewhere"
  [ -f "$results/win32.built" ] || { fail 1 "release command: no i686 build"; return; }
  rm -f "$build"/launcher-*-win32.zip "$build"/launcher-*-setup.exe
  if low env -u LAUNCHER_SIGN_PKCS12 JOBS="$jobs" bash scripts/release.sh --build "$build/win32" --out "$build" \
       --verify-reproducible >"$build/release.log" 2>&1; then
    grep -E '^(unsigned|package|setup|reproducible):' "$build/release.log"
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
}

skip_check() {
  section "no test skipped or left unrun"
  local skips
  skips=$(grep -h -E ': Skipped|\[  SKIPPED \]|\*\*\*Skipped|Not Run' "$build"/native-ctest.log \
            "$build"/windows-ctest.log "$build"/native/Testing/Temporary/LastTest.log \
            "$build/$tested_dir"/Testing/Temporary/LastTest.log 2>/dev/null | sort -u)
  if [ -z "$skips" ]; then
    echo "none"
    pass 1
  else
    echo "$skips"
    fail 1 "skipped tests"
  fi
}

# ---- the run ---------------------------------------------------------------------------------
# The Windows tests are the longest chain: their build goes first, with the template prefix
# made beside it; then they run in their slots while the rest is built and run.
timed prefix prefix_template >"$build/prefix.log" 2>&1 &
prefix_job=$!
timed windows-build windows_build
wait "$prefix_job"
timed windows-tests windows_side >"$build/windows-side.log" 2>&1 &
windows_job=$!
{
  # The fuzzers run for a fixed time each: they start first, while the Windows tests leave
  # the most CPU free.
  timed fuzz-build fuzz_build
  timed fuzzers fuzzers &
  fuzz_job=$!
  # Side by side, so that the CPU the Windows tests leave is used.
  timed native native_tests >"$build/native.log" 2>&1 &
  native_job=$!
  timed other-build other_build
  timed release release
  wait "$native_job" "$fuzz_job"
  cat "$build/native.log"
} 2>&1
wait "$windows_job"
cat "$build/windows-side.log"
timed skip-check skip_check

echo
echo "Time of each section (wall, and CPU of both cores together; sections overlap):"
for name in prefix windows-build windows-tests native fuzz-build fuzzers other-build release skip-check; do
  [ -f "$results/$name.wall" ] || continue
  printf '  %-14s %5s s wall %6s s CPU\n' "$name" "$(cat "$results/$name.wall")" \
    "$(cat "$results/$name.cpu" 2>/dev/null || echo '?')"
done
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "  %-14s %5.0f s wall\n", "total", b - a }'

passed=$(cat "$results"/*.counts 2>/dev/null | awk '$1 == "pass" { s += $2 } END { print s + 0 }')
failed=$(cat "$results"/*.counts 2>/dev/null | awk '$1 == "fail" { s += $2 } END { print s + 0 }')
# A run that counted nothing proved nothing.
[ "$passed" -gt 0 ] || failed=$((failed + 1))
echo
if [ "$failed" -gt 0 ]; then
  # The failed assertions again, so that the end of the output says why.
  for log in "$build/native-ctest.log" "$build/windows-ctest.log"; do
    [ -f "$log" ] && grep -A 3 -E ': Failure$|\[  FAILED  \]' "$log" | head -n 40
  done
  echo "failed:"
  cat "$results"/*.counts | awk '$1 == "fail" { $1 = ""; $2 = ""; sub(/^ +/, ""); print "  " $0 }'
fi
[ -n "$not_done" ] && echo "$not_done"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
