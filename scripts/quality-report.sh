#!/usr/bin/env bash
# Measures the product in one run and writes docs/quality-report.md, with its plots in
# docs/quality/: start-up time to the end point and to the first window, private memory and idle
# CPU of the launcher against two floor programs (a layered window with a browser in it, and one
# without), a step-by-step profile of the launcher's start-up (a bench build of it), executable
# sizes of both architectures and the measured one's bytes by part (scripts/size-report.sh), CPU
# of a playing animation, line breaking
# and GIF parsing throughput, the fuzzers' executions and findings, and the table of bad skins
# the skin checker was tried on.
# The Windows figures are the i686 build's, the one players run, under Debian's 32-bit Wine
# (the x86_64 build's where the machine refuses 32-bit programs); of the x86_64 build only the
# size is kept, as the other figures follow the i686 ones.
# Usage: scripts/quality-report.sh [build prefix]   (builds into <prefix>-native, -fuzz, -win32,
# -profile32, -win64; its Wine prefix is <prefix>-wine unless LAUNCHER_WINEPREFIX names one)
# Environment: FUZZ_SECONDS (20), STARTUP_RUNS (7), SETTLE_SECONDS (6), IDLE_SECONDS (20),
# ANIMATION_SECONDS (3).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
prefix="${1:-$root/build/report}"
fuzz_seconds="${FUZZ_SECONDS:-20}"
runs="${STARTUP_RUNS:-7}"
idle_seconds="${IDLE_SECONDS:-20}"
settle_seconds="${SETTLE_SECONDS:-6}"
animation_seconds="${ANIMATION_SECONDS:-3}"
jobs="${JOBS:-2}"
work="$(mktemp -d /tmp/quality-report.XXXXXX)"
results="$work/results.txt"
: >"$results"
note() { echo "$1=$2" >>"$results"; }
say() { printf '\n==== %s\n' "$*"; }

cleanup() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

note date "$(date -u '+%Y-%m-%d %H:%M UTC')"
note commit "$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
note cpus "$(nproc)"

say "native benchmarks and the skin checker"
if cmake -S . -B "$prefix-native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null &&
   cmake --build "$prefix-native" -j "$jobs" --target bench_gif_blocks bench_label_lines skincheck >/dev/null; then
  for bench in bench_gif_blocks bench_label_lines; do
    "$prefix-native/$bench" --benchmark_format=json --benchmark_out="$work/$bench.json" \
      --benchmark_out_format=json >/dev/null 2>&1 || note "$bench.error" failed
  done
else
  note native.error "build failed"
fi

say "fuzzers (${fuzz_seconds}s each)"
if CC=clang CXX=clang++ cmake -S . -B "$prefix-fuzz" -G Ninja -DLAUNCHER_FUZZ=ON -DLAUNCHER_TESTS=OFF >/dev/null &&
   cmake --build "$prefix-fuzz" -j "$jobs" >/dev/null; then
  for target in "$prefix-fuzz"/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    bash scripts/run-fuzzer.sh "$target" "$fuzz_seconds" "$work"
    status=$?
    corpus="$work/corpus-$name" artifacts="$work/artifacts-$name/"
    note "fuzz.$name.runs" "$(awk '/stat::number_of_executed_units/ {print $2}' "$work/$name.log" | tail -n 1)"
    note "fuzz.$name.corpus" "$(find "$corpus" -type f | wc -l)"
    note "fuzz.$name.findings" "$(find "$artifacts" -type f | wc -l)"
    note "fuzz.$name.status" "$status"
    echo "$name: status $status"
  done
else
  note fuzz.error "build failed"
fi

# The Wine prefix of the report's own (made once), on a display of its own.
export LAUNCHER_WINEPREFIX="${LAUNCHER_WINEPREFIX:-$prefix-wine}"
. scripts/wine-env.sh
if runs_32bit_programs; then measured=i686 other=x86_64 bits=32 other_bits=64
else measured=x86_64 other=i686 bits=64 other_bits=32; fi
export LAUNCHER_ARCH="$measured"
. scripts/wine-env.sh
note measured.arch "$measured"
say "Windows program ($measured) under $WINELOADER"
if cmake -S . -B "$prefix-win$bits" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$measured.cmake" \
     -DCMAKE_BUILD_TYPE=Release >/dev/null &&
   cmake --build "$prefix-win$bits" -j "$jobs" --target launcher floor_window floor_browser startup_bench \
     bench_picture_cpu skincheck >/dev/null &&
   cmake -S . -B "$prefix-profile$bits" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$measured.cmake" \
     -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=ON -DLAUNCHER_STARTUP_PROFILE=ON >/dev/null &&
   cmake --build "$prefix-profile$bits" -j "$jobs" --target launcher floor_browser >/dev/null; then
  note "exe.$measured.bytes" "$(stat -c %s "$prefix-win$bits/launcher.exe")"
  # What those bytes are made of: the same link again, unstripped and with its map.
  bash scripts/size-report.sh "$prefix-win$bits" 20 >"$work/size.md" 2>"$work/size.err" ||
    note size.error "$(tail -n 1 "$work/size.err")"
  ensure_display
  wine_prefix_ready
  # The skin checker both ways: the native tool, and skincheck.exe under Wine beside it.
  SKINCHECK="$prefix-native/skincheck" bash tests/e2e/skincheck.sh "$prefix-win$bits" >"$work/skins.txt" 2>&1
  note skins.status $?
  # The sample pages served, and the programs in folders of their own (bench/lib.sh).
  . bench/lib.sh
  bench_serve_pages
  server_pid="$BENCH_SERVER_PID"
  run="$work/install"
  bench_install "$run" "$prefix-win$bits" "$prefix-profile$bits"
  "$(wineserver_bin)" -p 2>/dev/null
  win() { winepath -w "$1" 2>/dev/null || echo "Z:$1"; }
  "$WINELOADER" "$prefix-win$bits/startup_bench.exe" compare "$runs" "$BENCH_URL" \
    "$(win "$run/launcher/launcher.exe")" "$(win "$run/floor/floor_window.exe")" \
    "$(win "$run/floor/floor_browser.exe")" 2>/dev/null | tr -d '\r' | grep '=' >>"$results"
  "$WINELOADER" "$prefix-win$bits/startup_bench.exe" profile "$(win "$run/profile/launcher.exe")" \
    "$(win "$work/profile.txt")" 2>/dev/null | tr -d '\r' | grep '=' >>"$results"
  # The browser floor's own steps, from its profile build, to set beside the launcher's.
  "$WINELOADER" "$prefix-win$bits/startup_bench.exe" profile \
    "$(win "$prefix-profile$bits/floor_browser.exe")" "$(win "$work/floor-profile.txt")" \
    "$BENCH_URL" 2>/dev/null | tr -d '\r' | grep '=' | sed 's/^profile\./floorprofile./' >>"$results"
  # Memory and idle CPU are read from the Linux side: under Wine the process that runs the
  # program is the one started here, and its private pages and CPU ticks are all of its cost.
  # Both are taken once the start-up is over: SETTLE_SECONDS after the end point (the window
  # only, for the window floor), then IDLE_SECONDS of CPU ticks.
  hz="$(getconf CLK_TCK)"
  for program in launcher floor_browser floor_window; do
    case "$program" in
      launcher) dir="$run/launcher" exe=launcher.exe args=() ;;
      *) dir="$run/floor" exe="$program.exe" args=() ;;
    esac
    [ "$program" = floor_browser ] && args=("$BENCH_URL")
    (cd "$dir" && exec "$WINELOADER" "$exe" "${args[@]}") >/dev/null 2>&1 &
    pid=$!
    shown=""
    for _ in $(seq 300); do
      xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && { shown=1; break; }
      sleep 0.1
    done
    if [ -n "$shown" ]; then
      sleep "$settle_seconds"
      note "$program.private_kib" "$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup")"
      note "$program.rss_kib" "$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup")"
      # The same private pages by what they belong to: a DLL or program file, or anonymous.
      awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $NF : "[anonymous]"; sub(/.*\//, "", name) }
           /^Private_(Clean|Dirty):/ { kib[name] += $2 }
           END { for (name in kib) print name, kib[name] }' "/proc/$pid/smaps" |
        while read -r name kib; do note "memory.$program.$name" "$kib"; done
      ticks_before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
      sleep "$idle_seconds"
      ticks_after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
      note "$program.idle_ticks" "$((ticks_after - ticks_before))"
      note "$program.idle_cpu_percent" "$(awk -v t=$((ticks_after - ticks_before)) -v hz="$hz" \
        -v s="$idle_seconds" 'BEGIN {printf "%.2f", 100 * t / hz / s}')"
    else
      note "$program.error" "no window"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  kill "$server_pid" 2>/dev/null
  note idle.seconds "$idle_seconds"
  note idle.settle_seconds "$settle_seconds"
  note idle.hz "$hz"
  "$WINELOADER" "$prefix-win$bits/bench_picture_cpu.exe" "$animation_seconds" 2>/dev/null | tr -d '\r' |
    sed -n 's/^30 frames\( of [0-9]* x [0-9]*\)*, delay \([0-9]*\): \([0-9.]*\)% of one core/animation.delay\2_cpu_percent=\3/p' >>"$results"
  note animation.seconds "$animation_seconds"
  "$(wineserver_bin)" -k 2>/dev/null
else
  note win.error "build failed"
fi

say "$other release size"
if cmake -S . -B "$prefix-win$other_bits" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$other.cmake" \
     -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null &&
   cmake --build "$prefix-win$other_bits" -j "$jobs" --target launcher >/dev/null; then
  note "exe.$other.bytes" "$(stat -c %s "$prefix-win$other_bits/launcher.exe")"
fi

say "writing docs/quality-report.md"
if ! python3 -c "import matplotlib" 2>/dev/null && ! /usr/bin/python3 -c "import matplotlib" 2>/dev/null; then
  echo "matplotlib not found: the report has no plots (Debian package python3-matplotlib)"
fi
py=python3
/usr/bin/python3 -c "import matplotlib" 2>/dev/null && py=/usr/bin/python3
mkdir -p docs/quality
"$py" - "$work" "$root/docs" <<'PY'
import json, os, re, sys

work, docs = sys.argv[1], sys.argv[2]
r = {}
for line in open(os.path.join(work, "results.txt"), encoding="utf-8", errors="replace"):
    if "=" in line:
        k, v = line.rstrip("\n").split("=", 1)
        r[k] = v

def num(key):
    try:
        return float(r[key])
    except (KeyError, ValueError):
        return None

def fmt(v, unit="", digits=1):
    return "n/a" if v is None else f"{v:,.{digits}f}{unit}"

def mib(key):
    v = num(key)
    return None if v is None else v / 1024

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except Exception:
    plt = None

out = []
w = out.append
w("# Quality report")
w("")
measured = r.get("measured.arch", "?")
wine = "Debian's 32-bit Wine" if measured == "i686" else "wine64"
note = ("the i686 build, the one players run, and i686 floors" if measured == "i686" else
        "the x86_64 build and x86_64 floors: this machine refused 32-bit programs, so the shipped "
        "i686 build could not be measured")
w(f"Measured {r.get('date', '?')} at commit `{r.get('commit', '?')}` on {r.get('cpus', '?')} CPU cores "
  "by `scripts/quality-report.sh`; every figure below comes from that one run. The Windows figures are "
  f"taken under {wine} on a virtual X display ({note}), so they compare the launcher with a floor "
  "program on the same system rather than predict a player's machine. Of the other architecture only "
  "the executable's size is given. The machines are shared, so timings move from run to run; compare "
  "the ratios, which are taken in the same run.")
w("")

w("## Start-up and memory")
w("")
w("Three programs, built with the same toolchain and flags, static: the launcher with the sample skin, "
  "the **browser floor** (`bench/win/floor_browser.cpp`: the least a program can do to show one layered "
  "window of the login frame's size with a WebBrowser control in it that opens the same address) and the "
  "**window floor** (`bench/win/floor_window.cpp`: one layered window, no browser). The sample pages are "
  "served on a local port and both browsers open the login page there.")
w("")
w("The **end point** is \"the player sees the login frame and the page is on its way\": a visible top-level "
  "window carrying the mark its browser sets at its first top-level BeforeNavigate2 (a window property, "
  "set once; `bench/win/startup_bench.cpp` polls for it from outside every millisecond). For the "
  "launcher that is the front window of the login frame. Times run from process creation; medians of "
  f"{r.get('startup.runs', '?')} runs, the three programs taking turns in a rotating order.")
w("")
def med(key):
    return num(key)
le, fe = med("startup.end_point.launcher_ms"), med("startup.end_point.floor_browser_ms")
lf, ff, wf = med("startup.first_window.launcher_ms"), med("startup.first_window.floor_browser_ms"), med("startup.first_window.floor_window_ms")
lp, fp, wp = mib("launcher.private_kib"), mib("floor_browser.private_kib"), mib("floor_window.private_kib")
lr, fr, wr = mib("launcher.rss_kib"), mib("floor_browser.rss_kib"), mib("floor_window.rss_kib")
def ratio(a, b):
    return fmt(a / b if a and b else None, "×", 2)
def diff(a, b):
    return "n/a" if a is None or b is None else f"{a - b:+.1f} MiB"
w("| Figure | Launcher | Browser floor | Launcher against it | Goal | Window floor |")
w("|---|---:|---:|---:|---|---:|")
w(f"| start-up to the end point | {fmt(le, ' ms')} | {fmt(fe, ' ms')} | {ratio(le, fe)} | ≤ 1.25× | (no browser) |")
w(f"| start-up to the first visible window | {fmt(lf, ' ms')} | {fmt(ff, ' ms')} | {ratio(lf, ff)} | | {fmt(wf, ' ms')} |")
w(f"| private memory | {fmt(lp, ' MiB')} | {fmt(fp, ' MiB')} | {diff(lp, fp)} | ≤ +2 MiB | {fmt(wp, ' MiB')} |")
w(f"| resident (shared pages included) | {fmt(lr, ' MiB')} | {fmt(fr, ' MiB')} | {diff(lr, fr)} | | {fmt(wr, ' MiB')} |")
hz = num("idle.hz") or 100
def idle(name):
    t, pc = num(f"{name}.idle_ticks"), num(f"{name}.idle_cpu_percent")
    return "n/a" if t is None else f"{pc:.2f} % ({t:.0f} ticks)"
w(f"| idle CPU of one core, {r.get('idle.seconds', '?')} s after {r.get('idle.settle_seconds', '?')} s of settling | "
  f"{idle('launcher')} | {idle('floor_browser')} | | 0.0 % | {idle('floor_window')} |")
w("")
w(f"Memory and idle CPU are read from the Linux side ({hz:.0f} ticks a second): the private pages (clean and "
  "dirty) of the process that runs the program, and its CPU ticks, all threads included, over the idle "
  f"period, which starts {r.get('idle.settle_seconds', '?')} s after the program's window appeared, so that "
  "it measures the idle state and not the tail of start-up.")
w("")
for name in ("launcher", "floor_browser", "floor_window"):
    for point in ("end_point", "first_window"):
        samples = r.get(f"startup.{point}.{name}_samples")
        if samples:
            w(f"- {name}, {point.replace('_', ' ')}: {samples.replace(' ', ', ')} ms")
w("")

w("### Where the launcher's start-up goes")
w("")
w("One run of a bench build of the same sources (`-DLAUNCHER_STARTUP_PROFILE=ON`: each step writes the "
  "performance counter to a file; in every other build, the shipped one included, the marks compile to "
  "nothing). Times from process creation; each step's time is the time since the mark before it.")
w("")
profile = []
for k in sorted(k for k in r if k.startswith("profile.")):
    ms, _, step = r[k].partition(" ")
    try:
        profile.append((float(ms), step))
    except ValueError:
        pass
what = {
    "WinMain entered": "process creation, loading the program and its DLLs, static initialisation",
    "log started": "crash handler, the log opened, start lines queued (the player's folders, which they show, are read on the thread pool)",
    "common controls": "InitCommonControlsEx",
    "COM": "CoInitialize (the configuration store's first use)",
    "configuration loaded": "config.xml through the system's XML parser",
    "configuration logged": "what became of config.xml, to the log",
    "GDI+ started": "GdiplusStartup",
    "images decoded": "login window objects: the icon loaded, the background picture's decoding started on a thread of its own",
    "windows created": "background window (a template without controls) and front window created (the first window loads the display driver), the picture decoding meanwhile",
    "browser created": "WebBrowser control created, activated in place, events connected",
    "BeforeNavigate2": "first navigation begun",
    "navigate returned": "rest of Navigate",
    "buttons set up": "skin buttons placed, their images loaded (a tip's window is made when the pointer first comes)",
    "background presented": "the rest of both windows' creation; the picture taken from its thread (waiting while it decodes), premultiplied and presented (UpdateLayeredWindow)",
    "frame shown": "background window shown, then the front window over it (the end point) and painted",
}
if profile:
    w("| Step ends | At | Step took | What the step does |")
    w("|---|---:|---:|---|")
    last = 0.0
    for ms, step in profile:
        w(f"| {step} | {ms:,.1f} ms | {ms - last:,.1f} ms | {what.get(step, '')} |")
        last = ms
    w("")
    if plt:
        fig, ax = plt.subplots(figsize=(7.5, 0.32 * len(profile) + 1.2))
        last = 0.0
        labels = []
        for i, (ms, step) in enumerate(profile):
            ax.barh(i, ms - last, left=last, color="#4a62c4" if step != "BeforeNavigate2" else "#c44a4a")
            ax.annotate(f"{ms - last:,.1f}", (ms, i), xytext=(3, 0), textcoords="offset points", va="center", fontsize=7)
            labels.append(step)
            last = ms
        ax.set_yticks(range(len(labels)))
        ax.set_yticklabels(labels, fontsize=8)
        ax.invert_yaxis()
        ax.set_xlabel("ms from process creation")
        ax.set_title("Launcher start-up, step by step (one run)")
        ax.set_xlim(0, profile[-1][0] * 1.12)
        ax.grid(True, axis="x", alpha=0.3)
        fig.tight_layout()
        fig.savefig(os.path.join(docs, "quality", "startup-profile.png"), dpi=90)
        w("![Launcher start-up profile](quality/startup-profile.png)")
        w("")
    # The steps before the end point that the browser floor has no counterpart of.
    took, last = {}, 0.0
    for ms, step in profile:
        took[step] = ms - last
        last = ms
    extra = [("configuration (COM, parser, log)", ["COM", "configuration loaded", "configuration logged"]),
             ("GDI+ and the images", ["GDI+ started", "images decoded"]),
             ("the skin buttons", ["buttons set up"]),
             ("presenting the picture", ["background presented"])]
    parts = [(label, sum(took.get(s, 0.0) for s in steps)) for label, steps in extra]
    w("Work before the end point that the browser floor does not do: "
      + ", ".join(f"{label} {ms:,.1f} ms" for label, ms in parts)
      + f"; {sum(ms for _, ms in parts):,.1f} ms in all. Window creation also makes two windows from "
      "dialog templates where the floor makes one plain window, and the frame shows two windows, "
      "the picture first, where the floor shows one.")
    w("")
else:
    w("(not run)")
    w("")

# Part by part against the browser floor's own steps (its profile build, one run): the same
# parts in both programs, each from the mark before it, up to the frame shown.
def steps_of(prefix):
    found = []
    for k in sorted(k for k in r if k.startswith(prefix)):
        ms, _, step = r[k].partition(" ")
        try:
            found.append((float(ms), step))
        except ValueError:
            pass
    return found
part_of = {"WinMain entered": "process creation to WinMain (the program and the DLLs it imports)",
           "log started": "COM, configuration, log and images", "common controls": "COM, configuration, log and images",
           "COM": "COM, configuration, log and images", "configuration loaded": "COM, configuration, log and images",
           "configuration logged": "COM, configuration, log and images", "GDI+ started": "COM, configuration, log and images",
           "images decoded": "COM, configuration, log and images",
           "windows created": "windows", "window created": "windows",
           "browser created": "browser and first navigation", "BeforeNavigate2": "browser and first navigation",
           "navigate returned": "browser and first navigation",
           "buttons set up": "skin buttons", "background presented": "presenting the picture",
           "frame shown": "showing (the launcher's step also paints the front window after its show)"}
def parts_of(steps):
    sums, last = {}, 0.0
    for ms, step in steps:
        part = part_of.get(step, step)
        sums[part] = sums.get(part, 0.0) + ms - last
        last = ms
        if step == "frame shown":
            break
    return sums
launcher_parts, floor_parts = parts_of(profile), parts_of(steps_of("floorprofile."))
if launcher_parts and floor_parts:
    w("### Part by part against the browser floor")
    w("")
    w("The browser floor's profile build marks its own steps the same way (one run, "
      "`bench/win/floor_browser.cpp`); each part runs from the mark before it. The runs are not the "
      "compared ones above, so the sums differ from the medians there; the differences are the "
      "measured reason of the ratio.")
    w("")
    w("| Part | Launcher | Browser floor | Difference |")
    w("|---|---:|---:|---:|")
    order = list(dict.fromkeys(part_of.values()))
    for part in order:
        a, b = launcher_parts.get(part), floor_parts.get(part)
        if a is None and b is None:
            continue
        w(f"| {part} | {fmt(a, ' ms')} | {fmt(b, ' ms') if b is not None else '(none)'} | "
          f"{(a or 0.0) - (b or 0.0):+,.1f} ms |")
    w(f"| **to the frame shown** | **{sum(launcher_parts.values()):,.1f} ms** | "
      f"**{sum(floor_parts.values()):,.1f} ms** | "
      f"**{sum(launcher_parts.values()) - sum(floor_parts.values()):+,.1f} ms** |")
    w("")

# Private memory by what it belongs to, the largest differences first.
def memory_of(program):
    found = {}
    for k, v in r.items():
        if k.startswith(f"memory.{program}."):
            try:
                found[k[len(f"memory.{program}."):]] = float(v) / 1024
            except ValueError:
                pass
    return found
lm, fm = memory_of("launcher"), memory_of("floor_browser")
if lm and fm:
    w("### Private memory part by part")
    w("")
    w("The private pages of the launcher and of the browser floor at the moment of the memory figure "
      "above, by the file they belong to (a DLL's pages that the loader wrote, its data) or anonymous "
      "(heaps, bitmaps, window surfaces, stacks); the fifteen largest differences.")
    w("")
    w("| Part | Launcher | Browser floor | Difference |")
    w("|---|---:|---:|---:|")
    names = sorted(set(lm) | set(fm), key=lambda n: -abs(lm.get(n, 0.0) - fm.get(n, 0.0)))
    for name in names[:15]:
        a, b = lm.get(name, 0.0), fm.get(name, 0.0)
        w(f"| `{name}` | {a:,.2f} MiB | {b:,.2f} MiB | {a - b:+,.2f} MiB |")
    w("")

w("## Size and CPU")
w("")
w("| Figure | Value |")
w("|---|---:|")
budget = 512 * 1024
for arch in ("i686", "x86_64"):
    b = num(f"exe.{arch}.bytes")
    goal = f" (goal ≤ {budget:,}: {'met' if b <= budget else '**not met**'})" if b and arch == "i686" else ""
    w(f"| launcher.exe, {arch} release, static | {fmt(b / 1024 if b else None, ' KiB')}, "
      f"{fmt(b, ' bytes', 0)}{goal} |")
w(f"| a playing 30-frame GIF, frame delay 100 ms (the minimum shown) | {fmt(num('animation.delay1_cpu_percent'), ' % of one core', 2)} |")
w(f"| a playing 30-frame GIF, frame delay 50 ms | {fmt(num('animation.delay5_cpu_percent'), ' % of one core', 2)} |")
w("")

w("## Size by part")
w("")
w(f"The {measured} launcher.exe whose start-up is measured above, linked again the way its build links it "
  "but unstripped and with the linker's map, which gives every section the shipped program has the same "
  "size (`scripts/size-report.sh`). A part's bytes are those of its objects: the launcher's own "
  "(`src/`), libstdc++, libgcc (its unwinder too), the mingw C run-time (start-up code, libmingwex, "
  "winpthreads), the system DLLs' import stubs, the resources (the public suffix list, the icon, the "
  "dialogs) and what the linker makes itself (base relocations, padding). `.eh_frame` is the DWARF "
  "unwind table of the i686 build's exceptions; the linker keeps all of an object's functions that "
  "have an entry in it, so a library object is kept whole once one of its functions is used.")
w("")
size_md = os.path.join(work, "size.md")
if os.path.exists(size_md) and os.path.getsize(size_md):
    out.extend(open(size_md, encoding="utf-8").read().rstrip("\n").split("\n"))
else:
    w(f"(not measured: {r.get('size.error', 'not run')})")
w("")

w("## Throughput of the portable code")
w("")
w("Google Benchmark, release build, native (`bench/native/`). GIF: splitting an animated GIF into "
  "stand-alone frame streams, as a picture load does before decoding (bytes of GIF per second). "
  "Line breaking: breaking a label's text into lines of at most 300 px, words of mixed width and one "
  "word without spaces (bytes of text per second).")
w("")
w("| Benchmark | Input | Time per run | Throughput |")
w("|---|---:|---:|---:|")
series = {}
for bench in ("bench_gif_blocks", "bench_label_lines"):
    path = os.path.join(work, bench + ".json")
    if not os.path.exists(path):
        w(f"| {bench} | | not run | |")
        continue
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" or "_BigO" in b["name"] or "_RMS" in b["name"]:
            continue
        name, _, arg = b["name"].partition("/")
        unit = b.get("time_unit", "ns")
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[unit]
        seconds = b["real_time"] * scale
        bps = b.get("bytes_per_second")
        if bps is None and bench == "bench_label_lines":
            bps = int(arg) / seconds  # one pass over the whole text per run
        label = f"{int(arg):,} frames" if bench == "bench_gif_blocks" else f"{int(arg) // 1024:,} KiB of text"
        w(f"| {name} | {label} | {seconds * 1e3:,.3f} ms | {fmt(bps / 1e6 if bps else None, ' MB/s')} |")
        if bench == "bench_label_lines":
            series.setdefault(name, []).append((int(arg), seconds * 1e3))
w("")
if plt and series:
    fig, ax = plt.subplots(figsize=(6, 3.6))
    for name, points in series.items():
        points.sort()
        ax.plot([p[0] / 1024 for p in points], [p[1] for p in points], marker="o", label=name)
    ax.set_xscale("log", base=2)
    ax.set_yscale("log", base=10)
    ax.set_xlabel("text size (KiB)")
    ax.set_ylabel("time per run (ms)")
    ax.set_title("Label line breaking: time grows linearly with the text")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(docs, "quality", "line-breaking.png"), dpi=90)
    w("![Line breaking time against text size](quality/line-breaking.png)")
    w("")

w("## Fuzzing")
w("")
w("Each libFuzzer target (`fuzz/`, clang with ASan and UBSan) ran for the same time, starting from its "
  "seed corpus. A finding is a crash, leak, timeout or sanitizer report saved by the fuzzer.")
w("")
w("| Target | Executions | Corpus | Findings |")
w("|---|---:|---:|---:|")
names = sorted({k.split(".")[1] for k in r if k.startswith("fuzz.") and k.count(".") == 2})
for n in names:
    runs = num(f"fuzz.{n}.runs")
    w(f"| {n} | {fmt(runs, '', 0)} | {r.get(f'fuzz.{n}.corpus', '?')} | {r.get(f'fuzz.{n}.findings', '?')} |")
if not names:
    w("| (not run) | | | |")
w("")

w("## Bad skins tried")
w("")
w("The skin checker (`skincheck`) on the sample skin and on spoilt copies of it "
  "(`tests/e2e/skincheck.sh`). Exit status 0 is a clean skin, 1 a skin with findings, 2 a "
  "`config.xml` that cannot be read. The last column: the Windows build of the checker "
  "(`skincheck.exe`, the system's XML parser, code page and image library, under Wine) reported the "
  "same exit status and the same keys and kinds.")
w("")
w("| Skin | What was spoilt | Exit | Reported (key: kind) | As expected | Windows tool agrees |")
w("|---|---|---:|---|---|---|")
spoilt = {
    "sample": "nothing", "no-config": "config.xml removed", "malformed": "an end tag misspelt",
    "typo": "login_url written login_ulr", "capitals": "game_title written GAME_TITLE",
    "png-button": "a PNG named as a button face", "png-renamed": "a PNG renamed to .bmp",
    "wide-button": "game_paybtn_width larger than its images", "no-height": "game_minibtn_height removed",
    "missing-image": "a button image deleted", "file-case": "an image file renamed in capitals",
    "truncated-image": "game_bg cut to 100 bytes", "opaque-bg": "login background without alpha",
    "alpha-no-hole": "login background with alpha but no clear pixel", "bad-url": "a shortcut address without http",
    "emoji": "a title character outside code page 936", "western": "the Chinese texts checked for code page 1252",
    "broad-trust": "trusted_hosts with *.com", "public-suffix": "trusted_hosts with *.co.uk",
    "gbk": "config.xml in GBK", "utf16": "config.xml in UTF-16", "twice": "game_title given twice",
}
skins = os.path.join(work, "skins.txt")
rows = 0
agree = {}
if os.path.exists(skins):
    for line in open(skins, encoding="utf-8", errors="replace"):
        m = re.match(r"(ok|FAIL): ([\w-]+): (the Windows tool agrees|Windows tool exit status.*|the Windows tool reports differently)$", line.strip())
        if m:
            agree[m.group(2)] = "yes" if m.group(1) == "ok" else "**no**"
    for line in open(skins, encoding="utf-8", errors="replace"):
        # "ok: NAME: status N KEY:KIND ..." or "FAIL: NAME: exit status N, wanted M" /
        # "FAIL: NAME: no KIND finding for KEY"; other lines are extra checks of a case.
        m = re.match(r"ok: ([\w-]+): status (\d+)\s*(.*)$", line.strip())
        bad = re.match(r"FAIL: ([\w-]+): (.*)$", line.strip())
        if m and m.group(1) in spoilt:
            w(f"| {m.group(1)} | {spoilt[m.group(1)]} | {m.group(2)} | {', '.join(m.group(3).split())} | yes | {agree.get(m.group(1), 'not run')} |")
        elif bad and bad.group(1) in spoilt and "Windows tool" not in bad.group(2):
            w(f"| {bad.group(1)} | {spoilt[bad.group(1)]} | | {bad.group(2)} | **no** | {agree.get(bad.group(1), 'not run')} |")
        else:
            continue
        rows += 1
if not rows:
    w("| (not run) | | | | | |")
w("")

if plt and le and fe and lp and fp:
    fig, axes = plt.subplots(1, 2, figsize=(8, 3.4))
    names = ["launcher", "browser\nfloor", "window\nfloor"]
    colours = ["#4a62c4", "#9aa0ba", "#c9ccd8"]
    for ax, (title, values, unit) in zip(axes, [("Start-up to the end point\n(window floor: first window)", (le, fe, wf or 0), "ms"),
                                               ("Private memory", (lp, fp, wp or 0), "MiB")]):
        bars = ax.bar(names, values, color=colours)
        ax.set_ylim(0, max(values) * 1.18)
        ax.set_title(title, fontsize=10)
        ax.set_ylabel(unit)
        for bar, v in zip(bars, values):
            ax.annotate(f"{v:,.1f}", (bar.get_x() + bar.get_width() / 2, v), ha="center", va="bottom")
    fig.tight_layout()
    fig.savefig(os.path.join(docs, "quality", "startup-memory.png"), dpi=90)
    idx = out.index("### Where the launcher's start-up goes")
    out[idx:idx] = ["![Start-up time and private memory, launcher against the floors](quality/startup-memory.png)", ""]

open(os.path.join(docs, "quality-report.md"), "w", encoding="utf-8").write("\n".join(out) + "\n")
print("\n".join(out))
PY
