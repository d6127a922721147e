#!/usr/bin/env bash
# Runs the browser tests RUNS times in a row (default 5) while every core of the machine
# is kept busy, and prints how many runs each test failed. The load is one busy process
# per core, pinned to it, at normal priority: stress-ng's CPU stressor where it is
# installed, else a shell loop. The tests run as the test command runs them (the @timing
# ones first, one at a time, then the rest), without retries.
#
#   scripts/stress-tests.sh [--runs N] [--cores LIST] [--no-load] [--out DIR] [-- PLAYWRIGHT ARGS...]
#   scripts/stress-tests.sh [--runs N] [--cores LIST] [--no-load] --command 'COMMAND'
#
# --cores LIST runs the tests (servers and browsers too) on those cores only, as on a small
# machine, with `taskset -c LIST` (e.g. --cores 0,1); the load stays on every core.
# --no-load runs them on an idle machine. Arguments after -- go to each `playwright test`
# (e.g. -- gadgets.spec.js). --command runs COMMAND (through bash, e.g. ./scripts/test.sh)
# RUNS times under the same load instead, and prints each run's exit status and wall time.
# Builds nothing: run ./scripts/test.sh (or the default build
# and scripts/build-web.sh) first. Each run's report and log are kept in run/stress/ (or
# --out DIR, so that two of these can run side by side).
# Exits 1 when any test failed in any run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=5
cores=""
load=1
command=""
out=$root/run/stress
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --no-load) load=0; shift ;;
    --command) command=$2; shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "stress-tests.sh: unknown option $1 (see the head of the script)" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "stress-tests.sh: --runs takes a positive number" >&2; exit 2; }
if [ -z "$command" ]; then
  for f in build/default/toysim build/default/tests/toysim_stage build/web/toysim.mjs web/node_modules/.bin/playwright; do
    [ -e "$f" ] || { echo "stress-tests.sh: $f is missing: run ./scripts/test.sh first" >&2; exit 2; }
  done
fi

scratch=""
load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap 'stop_load; [ -z "$scratch" ] || rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

all=$(nproc --all)
if [ "$load" -eq 1 ]; then
  for ((i = 0; i < all; i++)); do
    if command -v stress-ng >/dev/null 2>&1; then
      taskset -c "$i" stress-ng --cpu 1 --quiet &
    else
      taskset -c "$i" sh -c 'while :; do :; done' &
    fi
    load_pids+=($!)
  done
  echo "stress-tests.sh: $all busy processes, one per core ($(command -v stress-ng >/dev/null 2>&1 && echo stress-ng || echo shell loops))"
fi
pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")

if [ -n "$command" ]; then
  failed=0
  for ((run = 1; run <= runs; run++)); do
    echo "stress-tests.sh: run $run of $runs: $command${cores:+ on cores $cores}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    start=$(date +%s)
    status=0
    "${pin[@]}" bash -c "$command" || status=$?
    [ "$status" -eq 0 ] || failed=$((failed + 1))
    echo "stress-tests.sh: run $run of $runs: exit status $status after $(( $(date +%s) - start )) s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  done
  echo "stress-tests.sh: $failed of $runs runs failed"
  [ "$failed" -eq 0 ]
  exit
fi
echo "stress-tests.sh: $runs runs of the browser tests${cores:+ on cores $cores}; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Everything the runs write outside the clone goes in one folder, removed at the end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/toysim-stress.XXXXXX")
export TMPDIR=$scratch
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
# Each run's report, log, screenshots and recordings, kept in the clone until the next time.
rm -rf "$out"/run[0-9]*
mkdir -p "$out"
reports=()
cd web
for ((run = 1; run <= runs; run++)); do
  start=$(date +%s)
  for part in timing rest; do
    report=$out/run$run-$part.json
    if [ "$part" = timing ]; then args=(--grep @timing --workers=1); else args=(--grep-invert @timing); fi
    # Each run's own results folder: its screenshots and recordings stay apart.
    PLAYWRIGHT_JSON_OUTPUT_NAME=$report "${pin[@]}" npx playwright test "${args[@]}" --retries=0 \
      --output="$out/run$run-$part" --reporter=dot,json "$@" >"$out/run$run-$part.log" 2>&1 || true
    reports+=("$report")
  done
  echo "stress-tests.sh: run $run of $runs done in $(( $(date +%s) - start )) s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
done
stop_load

# Failures per test over all runs, from the runs' JSON reports.
node - "${reports[@]}" <<'EOF'
const fs = require('fs');
const files = process.argv.slice(2);
const tally = new Map();  // title -> {runs, failed, errors}
let missing = 0;
for (const file of files) {
  if (!fs.existsSync(file)) { missing++; continue; }
  const walk = (suite, titles) => {
    for (const s of suite.suites || []) walk(s, s.title ? [...titles, s.title] : titles);
    for (const spec of suite.specs || []) {
      for (const t of spec.tests) {
        const title = `[${t.projectName}] ${[...titles, spec.title].join(' › ')}`;
        const e = tally.get(title) || { runs: 0, failed: 0, skipped: 0, errors: [] };
        const last = t.results.at(-1);
        if (!last || last.status === 'skipped') e.skipped++;
        else {
          e.runs++;
          if (last.status !== 'passed') { e.failed++; e.errors.push((last.error?.message || last.status).split('\n')[0].replace(/\x1b\[[0-9;]*m/g, '')); }
        }
        tally.set(title, e);
      }
    }
  };
  walk(JSON.parse(fs.readFileSync(file, 'utf8')), []);
}
const rows = [...tally].sort((a, b) => b[1].failed - a[1].failed || a[0].localeCompare(b[0]));
let failures = 0;
for (const [title, e] of rows) {
  failures += e.failed;
  console.log(`${String(e.failed).padStart(3)} failed of ${e.runs}${e.skipped ? ` (${e.skipped} skipped)` : ''}  ${title}`);
  for (const m of [...new Set(e.errors)].slice(0, 3)) console.log(`      ${m}`);
}
console.log(`stress-tests.sh: ${rows.length} tests, ${failures} failures in all${missing ? `; ${missing} runs wrote no report` : ''}`);
process.exit(failures || missing ? 1 : 0);
EOF
