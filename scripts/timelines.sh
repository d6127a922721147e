#!/usr/bin/env bash
# Writes the jsonl timeline of every shipped scene over every shipped script, and over no
# script, at 120, 60 and 30 frames per second and following the frame rate the scene
# sets: one file per run in OUT_DIR, named scene.script.mode. Two builds that must behave
# alike give identical directories:
#   scripts/timelines.sh old/toysim /tmp/old && scripts/timelines.sh build/default/toysim /tmp/new
#   diff -r /tmp/old /tmp/new
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 TOYSIM OUT_DIR" >&2
  exit 2
fi
toysim=$(realpath "$1")
out=$2
cd "$(dirname "$0")/.."
mkdir -p "$out"
runs=0
for scene in scenes/*.json; do
  [ "$(basename "$scene")" = build.json ] && continue
  for script in none scenes/*.play; do
    for mode in 120 60 30 follow; do
      args=(play "$scene" --format jsonl)
      [ "$script" != none ] && args+=(--script "$script")
      if [ "$mode" = follow ]; then args+=(--fps 120 --follow-frame-rate); else args+=(--fps "$mode"); fi
      name="$(basename "$scene" .json).$(basename "$script").$mode"
      # A run that fails is kept too: its message and exit code are part of the output.
      "$toysim" "${args[@]}" >"$out/$name" 2>&1 || echo "exit $?" >>"$out/$name"
      runs=$((runs + 1))
    done
  done
done
echo "$runs timelines in $out"
