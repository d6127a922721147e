// A session played on the page, recorded by the server, replays headless with
// `toysim play` to the very same trace: the same effects in the same frames.
import { readFileSync } from 'node:fs';
import { test, startServer, play, scenes, open, obj, expect, waitGame, reaching } from './server.js';
import path from 'node:path';

// Numbers as both sides print them: the stream with 9 digits, the timeline with 7.
const norm = v => JSON.parse(JSON.stringify(v, (_, x) => (typeof x === 'number' ? +x.toPrecision(6) : x)));

test('drive the page, record, replay, compare', async ({ page }, testInfo) => {
  const record = testInfo.outputPath('session.play');
  const server = await startServer({ record });
  try {
    await open(page, server);
    await obj(page, 'Canvas/ShowButton').click();
    for (let i = 0; i < 3; i++) await obj(page, 'Canvas/PunchButton').click();
    const pad = await obj(page, 'Canvas/HoldPad').boundingBox();
    await page.mouse.move(pad.x + pad.width / 2, pad.y + pad.height / 2);
    const down = await reaching(page, 'Canvas/HoldPad', () => page.mouse.down());
    await waitGame(page, down + 0.25);
    await page.mouse.up();
    await obj(page, 'Canvas/RunButton').click();
    await obj(page, 'Canvas/AdButton').click();
    await expect(page.locator('#ad')).toBeVisible({ timeout: 5000 });
    await page.locator('#ad .ad-close').click();
    await expect(obj(page, 'Canvas/Status')).toHaveText('done', { timeout: 6000 });
    await obj(page, 'Canvas/GoButton').click();
    await expect(page.locator('#scene-name')).toHaveText('Elements');
    await obj(page, 'Canvas/ToneButton').click();
    const box = await obj(page, 'Canvas/Volume').boundingBox();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    // The last drag's change is on the page (minValue 0, maxValue 2), and 0.3 s after it.
    const volume = obj(page, 'Canvas/Volume');
    await expect.poll(async () => +(await volume.getAttribute('data-value'))).toBeCloseTo(1.6, 1);
    await waitGame(page, await page.evaluate(() => window.toysim.inputs.at(-1).t + 0.3));
  } finally {
    expect((await server.stop()).code).toBe(0);
  }
  const served = await page.evaluate(() => window.toysim.effects);

  const script = readFileSync(record, 'utf8');
  expect(script).toMatch(/ scene "Elements"/);
  expect(script).toMatch(/ ad close/);
  expect(script).toMatch(/ call "Slider@Canvas\/Volume\.SetValue" /);
  const until = /--until (\S+)/.exec(script)[1];
  const out = play([path.join(scenes, 'stage.json'), '--build', path.join(scenes, 'build.json'), '--fps', '60', '--follow-frame-rate',
                    '--script', record, '--until', until, '--format', 'jsonl']);
  const replayed = out.trim().split('\n').map(l => JSON.parse(l)).filter(e => e.kind !== 'input');

  expect(served.length).toBeGreaterThan(30);
  for (const e of served) {
    const r = replayed[e.seq - 1];
    expect(r, `effect ${e.seq} (${e.kind} ${e.target}) is in the replay`).toBeTruthy();
    const { t, frame, kind, target, ...rest } = r;
    const payload = Object.fromEntries(Object.entries(rest).map(([k, v]) => [k.replace(/^payload\./, ''), v]));
    expect({ seq: e.seq, frame, kind, target, payload: norm(payload) })
      .toEqual({ seq: e.seq, frame: e.frame, kind: e.kind, target: e.target, payload: norm(e.payload) });
    expect(t).toBeCloseTo(e.t, 3);
  }
});
