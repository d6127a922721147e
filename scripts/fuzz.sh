#!/usr/bin/env bash
# Runs each fuzz target of the fuzz build for SECONDS (default 5) over a scratch copy of
# its seed corpus, one after another, and stops at the first crash; libFuzzer writes the
# input that caused it to run/fuzz/TARGET/. FUZZ_FORKS=N runs N processes per target.
# Builds the fuzz preset first (clang-15: ./scripts/setup.sh fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
forks=${FUZZ_FORKS:-0}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

for target in scene_loader json_value play_script settings_file serve_request session_script play_session; do
  seeds=fuzz/corpus/$target
  case "$target" in scene_loader | json_value) seeds=build/fuzz/fuzz/corpus/scene_loader ;; esac
  work=run/fuzz/$target
  mkdir -p "$work/corpus"
  # An input that runs for 30 s is reported as a hang.
  args=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$work/")
  [ -f "fuzz/$target.dict" ] && args+=(-dict="fuzz/$target.dict")
  [ "$forks" -gt 0 ] && args+=(-fork="$forks")
  status=0
  "build/fuzz/fuzz/$target" "${args[@]}" "$work/corpus" "$seeds" >"$work/log.txt" 2>&1 || status=$?
  runs=$(grep -Eo '^stat::number_of_executed_units: [0-9]+|^#[0-9]+: ' "$work/log.txt" | tail -1 | grep -Eo '[0-9]+' || true)
  echo "fuzz.sh: $target: ${runs:-?} executions in ${seconds} s, exit status $status (log: $work/log.txt)"
  if [ "$status" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$work/log.txt" | head -20 >&2
    exit 1
  fi
done
