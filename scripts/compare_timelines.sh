#!/usr/bin/env bash
# Compares the timelines of two toysim programs: every shipped scene (scenes/*.json but
# the build list) over no script and over every shipped script (scenes/*.play), as text
# and as JSON lines, output, errors and exit code; JSON lines also at 60 and 30 frames
# per second and following the frame rate the scene sets. Used to show that a change to the
# engine or the printer leaves every timeline byte-identical.
#   scripts/compare_timelines.sh OLD_TOYSIM [NEW_TOYSIM]   (default new: build/default/toysim)
# A reference program for a commit: git worktree add /tmp/ref COMMIT && cmake --preset
# default there, or build it from `git archive COMMIT`.
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:?usage: compare_timelines.sh OLD_TOYSIM [NEW_TOYSIM]}
new=${2:-build/default/toysim}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=0
differ=0
run() {
  local program=$1 out=$2
  shift 2
  set +e
  "$program" "$@" >"$out.out" 2>"$out.err"
  echo "exit $?" >>"$out.err"
  set -e
}
for scene in scenes/*.json; do
  [ "$(basename "$scene")" = build.json ] && continue
  for script in "" scenes/*.play; do
    for mode in text jsonl jsonl:60 jsonl:30 jsonl:follow; do
      args=(play "$scene" --format "${mode%%:*}")
      case "$mode" in
        *:follow) args+=(--fps 120 --follow-frame-rate) ;;
        *:*) args+=(--fps "${mode#*:}") ;;
      esac
      [ -n "$script" ] && args+=(--script "$script")
      run "$old" "$work/old" "${args[@]}"
      run "$new" "$work/new" "${args[@]}"
      runs=$((runs + 1))
      if ! cmp -s "$work/old.out" "$work/new.out" || ! cmp -s "$work/old.err" "$work/new.err"; then
        differ=$((differ + 1))
        echo "differs: toysim ${args[*]}"
        diff "$work/old.out" "$work/new.out" | head -5 || true
        diff "$work/old.err" "$work/new.err" | head -5 || true
      fi
    done
  done
done
echo "$runs runs, $differ differ"
[ "$differ" -eq 0 ]
