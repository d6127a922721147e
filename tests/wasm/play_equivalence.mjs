#!/usr/bin/env node
// The WebAssembly runner (build/web/toysim.mjs) against the native toysim: the same
// command lines give the same exit code, standard output and standard error, byte for
// byte. Cases: every shipped scene with each of its scripts in every format and with the
// options varied, then N random scripts per scene from `toysim soak --emit-scripts`, and
// a few faulty command lines; and the browser build's <charconv> against the native one.
// The WebAssembly runs share one node process; the native ones run a few at a time.
//
//   node tests/wasm/play_equivalence.mjs [--toysim PATH] [--runner PATH] [--scripts N]
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const toysim = path.resolve(option('--toysim', path.join(root, 'build', 'default', 'toysim')));
const runnerFile = path.resolve(option('--runner', path.join(root, 'build', 'web', 'toysim.mjs')));
const perScene = Number(option('--scripts', '200'));
process.chdir(root);

const { load } = await import(pathToFileURL(runnerFile).href);
const runner = await load();
const tmp = mkdtempSync(path.join(os.tmpdir(), 'toysim-equivalence-'));

// ---- the cases ----
const build = JSON.parse(readFileSync('scenes/build.json', 'utf8'));
const cases = [];  // {args, input}
for (const entry of build.scenes) {
  const scene = `scenes/${entry.file}`;
  const stem = path.basename(entry.file, '.json');
  const scripts = readdirSync('scenes').filter(f => f.endsWith('.play') && f.split('.')[0] === stem).map(f => `scenes/${f}`);
  cases.push({ args: ['play', scene] });
  cases.push({ args: ['check', scene] });
  for (const script of scripts) {
    for (const format of ['text', 'jsonl', 'svg']) cases.push({ args: ['play', scene, '--script', script, '--format', format] });
    cases.push({ args: ['play', scene, '--script', '-', '--format', 'jsonl'], input: readFileSync(script, 'utf8') });
    cases.push({ args: ['play', scene, '--script', script, '--fps', '60', '--seed', '7', '--until', '12.5'] });
    cases.push({ args: ['play', scene, '--script', script, '--fps', '30', '--follow-frame-rate', '--build', 'scenes/build.json'] });
    cases.push({ args: ['check', scene, '--script', script] });
  }
  // Random play: the inputs of `toysim soak` runs, replayed with their seeds.
  const dir = path.join(tmp, stem);
  execFileSync(toysim, ['soak', scene, '--emit-scripts', dir, '--scripts', String(perScene), '--inputs', '40', '--seed', '1000'],
               { stdio: ['ignore', 'ignore', 'inherit'] });
  for (let i = 0; i < perScene; i++) {
    const seed = 1000 + i;
    const args = ['play', scene, '--script', path.join(dir, `${stem}.${seed}.play`), '--seed', String(seed)];
    if (i % 10 === 0) args.push('--format', 'jsonl');
    cases.push({ args });
  }
}
// Faults: a missing scene, a bad option, a bad script line.
cases.push({ args: ['play', 'scenes/missing.json'] });
cases.push({ args: ['play', 'scenes/menu.json', '--fps', '0'] });
cases.push({ args: ['play', 'scenes/menu.json', '--script', '-'], input: '0.5 click Canvas/Nowhere\n' });
cases.push({ args: ['play', 'scenes/menu.json', '--script', '-'], input: 'soon click Canvas/QuitButton\n' });
cases.push({ args: ['frobnicate'] });
// Event lists that call each other: a cycle, and a chain of 2,500 that ends. Both stop at
// the engine's call depth, the same on both builds (the browser's stack is the shorter).
const sliders = (n, cycle) => JSON.stringify({ objects: [{ name: 'Canvas', children: Array.from({ length: n }, (_, i) => ({
  name: `S${i}`,
  components: [{ Slider: { onValueChanged: cycle ? [0.25, 0.75].map(arg => ({ target: `Canvas/S${(i + 1) % n}`, call: 'SetValue', arg }))
    : i + 1 < n ? [{ target: `Canvas/S${i + 1}`, call: 'SetValue', arg: 1 }] : [] } }],
})) }] });
for (const [name, text] of [['cycle.json', sliders(2, true)], ['chain.json', sliders(2500, false)]]) {
  writeFileSync(path.join(tmp, name), text);
  cases.push({ args: ['play', path.join(tmp, name), '--script', '-', '--until', '0.5'], input: '0.1 call Slider@Canvas/S0.SetValue 0.5\n' });
  cases.push({ args: ['check', path.join(tmp, name)] });
}

// ---- native runs, a few at a time ----
function native(c) {
  return new Promise(resolve => {
    const child = execFile(toysim, c.args, { encoding: 'buffer', maxBuffer: 256 << 20 }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout, stderr });
    });
    if (c.input !== undefined) child.stdin.end(c.input);
    else child.stdin.end();
  });
}
const width = Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
const expected = new Array(cases.length);
let next = 0;
await Promise.all(Array.from({ length: width }, async () => {
  while (next < cases.length) {
    const i = next++;
    expected[i] = await native(cases[i]);
  }
}));

// ---- the same in WebAssembly ----
function firstDifference(a, b) {
  const x = a.toString('utf8').split('\n'), y = b.toString('utf8').split('\n');
  for (let i = 0; i < Math.max(x.length, y.length); i++)
    if (x[i] !== y[i]) return `line ${i + 1}:\n    native: ${JSON.stringify(x[i])}\n    wasm:   ${JSON.stringify(y[i])}`;
  return 'the same lines, other bytes';
}
let failures = 0;
const started = performance.now();
cases.forEach((c, i) => {
  const got = runner.run(c.args, c.input);
  const want = expected[i];
  const problems = [];
  if (got.code !== want.code) problems.push(`exit code ${got.code}, native ${want.code}`);
  if (!got.stdout.equals(want.stdout)) problems.push(`standard output differs at ${firstDifference(want.stdout, got.stdout)}`);
  if (!got.stderr.equals(want.stderr)) problems.push(`standard error differs at ${firstDifference(want.stderr, got.stderr)}`);
  if (problems.length) {
    failures += 1;
    if (failures <= 10) console.error(`FAIL toysim ${c.args.join(' ')}${c.input !== undefined ? ' (with standard input)' : ''}\n  ${problems.join('\n  ')}`);
  }
});
const seconds = (performance.now() - started) / 1000;

// The command itself, as a person runs it: output and exit code pass through.
for (const c of [{ args: ['play', 'scenes/demo.json', '--script', 'scenes/demo.play'], code: 0 }, { args: ['play', 'scenes/missing.json'], code: 1 }]) {
  let code = 0, stdout;
  try {
    stdout = execFileSync(process.execPath, [runnerFile, ...c.args], { stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    code = e.status;
    stdout = e.stdout;
  }
  const want = await native(c);
  if (code !== c.code || !stdout.equals(want.stdout)) {
    failures += 1;
    console.error(`FAIL node ${path.relative(root, runnerFile)} ${c.args.join(' ')}: exit code ${code}, expected ${c.code}, output ${stdout.equals(want.stdout) ? 'the same' : 'differs'}`);
  }
}

// The <charconv> fill-in of the browser build prints doubles and reads them as the native
// library does.
{
  const nativeCheck = execFileSync(path.join(path.dirname(toysim), 'tests', 'charconv_check'), { maxBuffer: 64 << 20 });
  const wasmCheck = execFileSync(process.execPath, [path.join(root, 'build', 'wasm', 'tests', 'charconv_check.js')], { maxBuffer: 64 << 20 });
  if (!wasmCheck.equals(nativeCheck)) {
    failures += 1;
    console.error(`FAIL charconv_check: the browser build's <charconv> differs at ${firstDifference(nativeCheck, wasmCheck)}`);
  }
}

rmSync(tmp, { recursive: true, force: true });
const random = build.scenes.length * perScene;
console.log(`play equivalence: ${cases.length} command lines (${random} random scripts, ${perScene} per scene), ` +
            `${failures ? `${failures} differ` : 'all byte-identical'}; WebAssembly runs took ${seconds.toFixed(1)} s`);
process.exitCode = failures ? 1 : 0;
