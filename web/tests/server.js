// Starts `toysim serve` (or toysim_stage, toysim with the tests' Stage component) on a
// free port for one test, and stops it afterwards with SIGTERM, expecting a clean exit.
import { test as base, expect } from '@playwright/test';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { installTestHook } from './hook.js';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const webDir = path.resolve(here, '..');
export const root = path.resolve(webDir, '..');
const build = process.env.TOYSIM_BUILD || path.join(root, 'build', 'default');
export const binaries = {
  toysim: process.env.TOYSIM || path.join(build, 'toysim'),
  stage: process.env.TOYSIM_STAGE || path.join(build, 'tests', 'toysim_stage'),
};
export const scenes = path.join(here, 'scenes');
// One speech cache for the servers of a worker, gone when the worker exits.
const speechCache = mkdtempSync(path.join(tmpdir(), 'toysim-speech-'));
process.on('exit', () => rmSync(speechCache, { recursive: true, force: true }));

export async function startServer({ binary = binaries.stage, start, record, scenesDir = scenes, extra = [] } = {}) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build first (cmake --build --preset default)`);
  const args = ['serve', '--port', '0', '--scenes', scenesDir, '--web', webDir, '--speech-cache', speechCache];
  if (start) args.push('--start', start);
  if (record) args.push('--record', record);
  args.push(...extra);
  const proc = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  proc.stderr.on('data', d => { err += d; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the server did not start: ${out}${err}`)), 10_000);
    proc.stdout.on('data', d => {
      out += d;
      const m = /open (http:\/\/\S+)/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.on('exit', code => { clearTimeout(timer); reject(new Error(`the server exited (${code}): ${out}${err}`)); });
  });
  const exited = new Promise(resolve => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    url, proc, args,
    output: () => out + err,
    async stop() {
      if (proc.exitCode === null) proc.kill('SIGTERM');
      return await exited;
    },
  };
}

export function play(args) {
  return execFileSync(binaries.stage, ['play', ...args], { encoding: 'utf8', maxBuffer: 64 << 20 });
}

export const test = base.extend({
  server: async ({}, use, testInfo) => {
    const s = await startServer({ record: testInfo.outputPath('session.play') });
    await use(s);
    const { code } = await s.stop();
    expect(code, `the server stops cleanly on SIGTERM: ${s.output()}`).toBe(0);
  },
});

// Opens the page and waits until it shows the scene.
export async function open(page, server) {
  await installTestHook(page);
  await page.goto(server.url);
  await page.waitForFunction(() => window.toysim && window.toysim.snapshots > 0 && window.toysim.model);
}

export const obj = (page, p) => page.locator(`.obj[data-path="${p}"]`);
export { expect };
export { gameTime, waitGame, roadClock } from './road.js';

// Runs `touch` (a click, a tap, a call of the page's) and waits until an input on `target`
// ('' for the advertisement's close) reaches the engine: the game time of its frame.
export async function reaching(page, target, touch) {
  const before = await page.evaluate(() => window.toysim.inputs.length);
  await touch();
  const input = await page.waitForFunction(([n, p]) => window.toysim.inputs.slice(n).find(i => i.target === p) || null,
                                           [before, target], { timeout: 10_000 });
  return (await input.jsonValue()).t;
}

// The advertisement, when it is up, closed by a click on its button, as a person would;
// the close is seen through: the box stays up until the engine's answer comes back.
export async function closeAd(page) {
  if (!(await page.locator('#ad').isVisible())) return;
  await reaching(page, '', () => page.locator('#ad .ad-close').click());
  await expect(page.locator('#ad')).toBeHidden();
}

