#!/usr/bin/env node
// The WebAssembly engine under node against the native one, on the busiest shipped script
// (the Torvane scene through the combining finisher, to 300 s of game time, as JSON
// lines): the real-time factor of each (game seconds per second) and their ratio, in the
// same run on the same machine. The goal is at least 50 %. Both play in process: the
// native side is bench_busiest_play (Google Benchmark), the WebAssembly side the runner of
// build/web/toysim.mjs, after a first run that checks both print the same and warm-up runs
// (node compiles a module's hot functions fully only after they have run a while: the
// first runs take two or three times as long).
//
//   node bench/wasm_speed.mjs [--runs N] [--warm-up N] [--runner FILE]   (after the default build and scripts/build-web.sh)
// --runner weighs another build's runner (a toysim.mjs beside its node/ folder) against the same native one.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const runs = Number(option('--runs', '30'));
const warmUp = Number(option('--warm-up', '40'));
const build = path.join(root, 'build', 'default');
process.chdir(root);

const gameSeconds = 300;
const args = ['play', 'scenes/torvane.json', '--script', 'scenes/torvane.combining.play', '--until', String(gameSeconds), '--format', 'jsonl'];
const median = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const { load } = await import(pathToFileURL(path.resolve(option('--runner', path.join(root, 'build', 'web', 'toysim.mjs')))).href);
const runner = await load();
const first = runner.run(args);
if (first.code !== 0 || !first.stdout.equals(execFileSync(path.join(build, 'toysim'), args, { maxBuffer: 256 << 20 })))
  throw new Error('the two engines do not play the script alike');
for (let i = 0; i < warmUp; i++) runner.run(args);
const wasm = [];
for (let i = 0; i < runs; i++) {
  const t = process.hrtime.bigint();
  runner.run(args);
  wasm.push(Number(process.hrtime.bigint() - t) / 1e9);
}
const report = JSON.parse(execFileSync(path.join(build, 'bench', 'bench_busiest_play'), ['--benchmark_format=json', '--benchmark_repetitions=5'], { encoding: 'utf8' }));
const nativeRuns = report.benchmarks.filter(b => b.run_type === 'iteration').map(b => b.real_time / 1000);  // ms -> s
const n = median(nativeRuns), w = median(wasm);
console.log(`busiest script (${args.slice(1).join(' ')}):`);
console.log(`  native        ${(n * 1000).toFixed(2)} ms a run, real-time factor ${(gameSeconds / n).toFixed(0)}`);
console.log(`  WebAssembly   ${(w * 1000).toFixed(2)} ms a run, real-time factor ${(gameSeconds / w).toFixed(0)}`);
console.log(`  WebAssembly under node plays at ${((n / w) * 100).toFixed(0)} % of the native speed (goal: 50 % or more)`);
process.exitCode = n / w >= 0.5 ? 0 : 1;
