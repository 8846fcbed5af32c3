#!/usr/bin/env bash
# Measures the product in one run and writes docs/quality-report.md, with its plots in
# docs/quality/: start-up time and private memory of the launcher against a program that only
# shows a layered window, executable size, idle CPU, CPU of a playing animation, line breaking
# and GIF parsing throughput, the fuzzers' executions and findings, and the table of bad skins
# the skin checker was tried on.
# Usage: scripts/quality-report.sh [build prefix]   (builds into <prefix>-native, -fuzz, -win64)
# Environment: FUZZ_SECONDS (20), STARTUP_RUNS (5), IDLE_SECONDS (5), ANIMATION_SECONDS (3).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
prefix="${1:-$root/build/report}"
fuzz_seconds="${FUZZ_SECONDS:-20}"
runs="${STARTUP_RUNS:-5}"
idle_seconds="${IDLE_SECONDS:-5}"
animation_seconds="${ANIMATION_SECONDS:-3}"
jobs="${JOBS:-2}"
work="$(mktemp -d /tmp/quality-report.XXXXXX)"
results="$work/results.txt"
: >"$results"
note() { echo "$1=$2" >>"$results"; }
say() { printf '\n==== %s\n' "$*"; }

. scripts/wine-env.sh
# The Wine prefix may be shared with other runs: its server is neither kept nor stopped here.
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

say "Windows program under wine64"
if cmake -S . -B "$prefix-win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake \
     -DCMAKE_BUILD_TYPE=Release >/dev/null &&
   cmake --build "$prefix-win64" -j "$jobs" --target launcher floor_window startup_bench \
     bench_picture_cpu skincheck >/dev/null; then
  note exe.x86_64.bytes "$(stat -c %s "$prefix-win64/launcher.exe")"
  ensure_display
  wine_prefix_ready
  # The skin checker both ways: the native tool, and skincheck.exe under wine64 beside it.
  SKINCHECK="$prefix-native/skincheck" bash tests/e2e/skincheck.sh "$prefix-win64" >"$work/skins.txt" 2>&1
  note skins.status $?
  run="$work/install"
  mkdir -p "$run"
  cp "$prefix-win64/launcher.exe" "$prefix-win64/floor_window.exe" "$run/"
  cp -r skin/config.xml skin/data "$run/"
  win() { winepath -w "$1" 2>/dev/null || echo "Z:$1"; }
  "$WINELOADER" "$prefix-win64/startup_bench.exe" "$(win "$run/launcher.exe")" \
    "$(win "$run/floor_window.exe")" "$runs" >"$work/startup.txt" 2>&1
  note startup.launcher_ms "$(awk '/launcher:/ {print $2}' "$work/startup.txt" | tr -d '\r')"
  note startup.floor_ms "$(awk '/floor:/ {print $2}' "$work/startup.txt" | tr -d '\r')"
  note startup.runs "$runs"
  # Memory and idle CPU are read from the Linux side: under wine64 the process that runs the
  # program is the one started here, and its private pages and CPU ticks are all of its cost.
  for program in launcher floor_window; do
    name=${program%_window}
    (cd "$run" && exec "$WINELOADER" "$program.exe") >/dev/null 2>&1 &
    pid=$!
    shown=""
    for _ in $(seq 300); do
      xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && { shown=1; break; }
      sleep 0.1
    done
    if [ -n "$shown" ]; then
      sleep 2  # start-up work (image decoding, first paints) is over
      note "$name.private_kib" "$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$pid/smaps_rollup")"
      note "$name.rss_kib" "$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup")"
      ticks_before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
      sleep "$idle_seconds"
      ticks_after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
      note "$name.idle_cpu_percent" "$(awk -v t=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" \
        -v s="$idle_seconds" 'BEGIN {printf "%.2f", 100 * t / hz / s}')"
    else
      note "$name.error" "no window"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  note idle.seconds "$idle_seconds"
  "$WINELOADER" "$prefix-win64/bench_picture_cpu.exe" "$animation_seconds" 2>/dev/null | tr -d '\r' |
    sed -n 's/^30 frames, delay \([0-9]*\): \([0-9.]*\)% of one core/animation.delay\1_cpu_percent=\2/p' >>"$results"
  note animation.seconds "$animation_seconds"
else
  note win.error "build failed"
fi

say "i686 release size"
if cmake -S . -B "$prefix-win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake \
     -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null &&
   cmake --build "$prefix-win32" -j "$jobs" --target launcher >/dev/null; then
  note exe.i686.bytes "$(stat -c %s "$prefix-win32/launcher.exe")"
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
w(f"Measured {r.get('date', '?')} at commit `{r.get('commit', '?')}` on {r.get('cpus', '?')} CPU cores "
  "by `scripts/quality-report.sh`; every figure below comes from that one run. The Windows figures are "
  "taken under wine64 on a virtual X display (x86_64 build; 32-bit programs cannot run on these "
  "machines), so they compare the launcher with a floor program on the same system rather than "
  "predict a player's machine. The machines are shared, so timings move from run to run; compare "
  "the ratios, which are taken in the same run.")
w("")

w("## Start-up and memory")
w("")
w("The floor is the least a program can do to show one layered window (`bench/win/floor_window.cpp`). "
  "Start-up is the time from process creation to the first visible window (median of "
  f"{r.get('startup.runs', '?')} alternating runs); memory is read 2 s after that window appears, "
  "as the private pages (clean and dirty) of the process that runs the program.")
w("")
w("| Figure | Launcher | Floor | Ratio |")
w("|---|---:|---:|---:|")
ls, fs = num("startup.launcher_ms"), num("startup.floor_ms")
w(f"| start-up to first window | {fmt(ls, ' ms')} | {fmt(fs, ' ms')} | {fmt(ls / fs if ls and fs else None, '', 2)} |")
lp, fp = mib("launcher.private_kib"), mib("floor.private_kib")
w(f"| private memory | {fmt(lp, ' MiB')} | {fmt(fp, ' MiB')} | {fmt(lp / fp if lp and fp else None, '', 2)} |")
lw, fw = mib("launcher.rss_kib"), mib("floor.rss_kib")
w(f"| resident (shared pages included) | {fmt(lw, ' MiB')} | {fmt(fw, ' MiB')} | {fmt(lw / fw if lw and fw else None, '', 2)} |")
w("")
w("## Size and CPU")
w("")
w("| Figure | Value |")
w("|---|---:|")
for arch in ("i686", "x86_64"):
    b = num(f"exe.{arch}.bytes")
    w(f"| launcher.exe, {arch} release, static | {fmt(b / 1024 if b else None, ' KiB')} |")
w(f"| idle CPU, login window with the sample skin, nothing animating ({r.get('idle.seconds', '?')} s) | {fmt(num('launcher.idle_cpu_percent'), ' % of one core', 2)} |")
w(f"| idle CPU of the floor program | {fmt(num('floor.idle_cpu_percent'), ' % of one core', 2)} |")
w(f"| a playing 30-frame GIF, frame delay 100 ms (the minimum shown) | {fmt(num('animation.delay1_cpu_percent'), ' % of one core', 2)} |")
w(f"| a playing 30-frame GIF, frame delay 50 ms | {fmt(num('animation.delay5_cpu_percent'), ' % of one core', 2)} |")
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
  "(`skincheck.exe`, the system's XML parser, code page and image library, under wine64) reported the "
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

if plt and ls and fs and lp and fp:
    fig, axes = plt.subplots(1, 2, figsize=(7, 3.2))
    for ax, (title, values, unit) in zip(axes, [("Start-up to first window", (ls, fs), "ms"),
                                               ("Private memory", (lp, fp), "MiB")]):
        bars = ax.bar(["launcher", "floor"], values, color=["#4a62c4", "#9aa0ba"])
        ax.set_ylim(0, max(values) * 1.18)
        ax.set_title(title)
        ax.set_ylabel(unit)
        for bar, v in zip(bars, values):
            ax.annotate(f"{v:,.1f}", (bar.get_x() + bar.get_width() / 2, v), ha="center", va="bottom")
    fig.tight_layout()
    fig.savefig(os.path.join(docs, "quality", "startup-memory.png"), dpi=90)
    idx = out.index("## Size and CPU")
    out[idx:idx] = ["![Start-up time and private memory, launcher against the floor](quality/startup-memory.png)", ""]

open(os.path.join(docs, "quality-report.md"), "w", encoding="utf-8").write("\n".join(out) + "\n")
print("\n".join(out))
PY
