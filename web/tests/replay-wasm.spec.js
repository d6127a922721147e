// A session on toysim serve over the shipped scenes, recorded by the server, replays to
// the very same trace with the native toysim play and with the WebAssembly runner of the
// static site (build/web/toysim.mjs): the runner's output is the native one byte for byte,
// and its effects are the ones the page was sent.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startServer, binaries, root, obj, waitGame, reaching, closeAd } from './server.js';
import { installTestHook } from './hook.js';

const runner = path.join(root, 'build', 'web', 'toysim.mjs');
// Numbers as both sides print them: the stream with 9 digits, the timeline with 7.
const norm = v => JSON.parse(JSON.stringify(v, (_, x) => (typeof x === 'number' ? +x.toPrecision(6) : x)));

test('a served session replays alike natively and in WebAssembly', async ({ page }, testInfo) => {
  test.setTimeout(90_000);
  if (!existsSync(runner)) throw new Error(`${runner} is missing: run scripts/build-web.sh first`);
  const record = testInfo.outputPath('session.play');
  const server = await startServer({ binary: binaries.toysim, start: 'Menu', scenesDir: path.join(root, 'scenes'), record });
  // Each pause is game time from the last touch's frame, as the engine told the page.
  let last = 0;
  const tap = async p => {
    await closeAd(page);
    last = await reaching(page, p, () => obj(page, p).click());
  };
  const elapsed = seconds => waitGame(page, last + seconds);
  try {
    await installTestHook(page);
    await page.goto(server.url);
    await page.waitForFunction(() => window.toysim?.snapshots > 0);
    await waitGame(page, 2);  // the menu's advertisement is up by then: tap closes it
    if (await obj(page, 'Canvas/targetObject').isVisible()) await tap('Canvas/targetObject/CloseNews');
    await tap('Canvas/TorvaneButton');
    await expect(page.locator('#scene-name')).toHaveText('Torvane');
    await elapsed(2.5);  // and the scene's
    await tap('Canvas/CharacterPanel/CharacterTorvane');
    await elapsed(0.8);
    await tap('Canvas/Torvane/TorvaneHenshinButton');
    await elapsed(0.8);
    await tap('Canvas/Torvane/TorvaneHenshinButton');
    await expect(obj(page, 'Canvas/ORVA/PunchButton')).toBeVisible();
    await tap('Canvas/ORVA/PunchButton');
    await elapsed(1.5);
  } finally {
    expect((await server.stop()).code).toBe(0);
  }
  const served = await page.evaluate(() => window.toysim.effects);
  const script = readFileSync(record, 'utf8');
  expect(script).toMatch(/ scene "Torvane"/);
  const args = ['play', path.join(root, 'scenes', 'menu.json'), '--build', path.join(root, 'scenes', 'build.json'), '--fps', '60',
                '--follow-frame-rate', '--seed', '0', '--script', record, '--until', /--until (\S+)/.exec(script)[1], '--format', 'jsonl'];
  const native = execFileSync(binaries.toysim, args, { maxBuffer: 64 << 20 });
  const wasm = execFileSync(process.execPath, [runner, ...args], { maxBuffer: 64 << 20 });
  expect(wasm.equals(native), 'the WebAssembly runner prints what toysim play prints').toBe(true);

  const replayed = native.toString('utf8').trim().split('\n').map(l => JSON.parse(l)).filter(e => e.kind !== 'input');
  expect(served.length).toBeGreaterThan(30);
  for (const e of served) {
    const r = replayed[e.seq - 1];
    expect(r, `effect ${e.seq} (${e.kind} ${e.target}) is in the replay`).toBeTruthy();
    const { t, frame, kind, target, ...rest } = r;
    const payload = Object.fromEntries(Object.entries(rest).map(([k, v]) => [k.replace(/^payload\./, ''), v]));
    expect({ seq: e.seq, frame, kind, target, payload: norm(payload) })
      .toEqual({ seq: e.seq, frame: e.frame, kind: e.kind, target: e.target, payload: norm(e.payload) });
  }
});
