#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, from its seeds in fuzz/corpus/<name without
# the fuzz_ prefix> and the inputs of earlier runs in WORK/corpus-<name>. New findings go to
# WORK/artifacts-<name>/, the fuzzer's output to WORK/<name>.log. Exits with the fuzzer's status.
# Usage: scripts/run-fuzzer.sh TARGET SECONDS WORK
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:?target}" seconds="${2:?seconds}" work="${3:?work folder}"
name=$(basename "$target")
corpus="$work/corpus-$name"
artifacts="$work/artifacts-$name/"
mkdir -p "$corpus" "$artifacts"
seeds=()
[ -d "$root/fuzz/corpus/${name#fuzz_}" ] && seeds=("$root/fuzz/corpus/${name#fuzz_}")
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" \
  "$corpus" "${seeds[@]}" >"$work/$name.log" 2>&1
