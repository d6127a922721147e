// The page against the Stage scene: what it shows after touches, the sounds it starts,
// and a page that joins in the middle of a timed sequence.
import { test, open, obj, expect, waitGame, reaching } from './server.js';

const started = page => page.evaluate(() => window.toysim.audio.started.map(s => ({ ...s })));
const level = page => page.evaluate(() => window.toysim.audio.level());

test('a button appears and counts three punches', async ({ page, server }, testInfo) => {
  await open(page, server);
  await expect(obj(page, 'Canvas/Counter')).toHaveText('x 0');
  await expect(obj(page, 'Canvas/PunchButton')).toBeHidden();
  await obj(page, 'Canvas/ShowButton').click();
  await expect(obj(page, 'Canvas/PunchButton')).toBeVisible();
  for (let i = 0; i < 3; i++) await obj(page, 'Canvas/PunchButton').click();
  await expect(obj(page, 'Canvas/Counter')).toHaveText('x 3');
  await page.screenshot({ path: testInfo.outputPath('stage.png') });
});

test('press, hold and release reach the object under the pointer', async ({ page, server }) => {
  await open(page, server);
  const pad = await obj(page, 'Canvas/HoldPad').boundingBox();
  await page.mouse.move(pad.x + pad.width / 2, pad.y + pad.height / 2);
  const down = await reaching(page, 'Canvas/HoldPad', () => page.mouse.down());
  await expect(obj(page, 'Canvas/Status')).toHaveText('holding');
  await expect(obj(page, 'Canvas/HoldPad')).toHaveClass(/pressed/);
  await waitGame(page, down + 0.6);
  await expect(obj(page, 'Canvas/Status')).toHaveText('holding');
  await page.mouse.up();
  await expect(obj(page, 'Canvas/Status')).toHaveText('released');
  await expect(obj(page, 'Canvas/HoldPad')).not.toHaveClass(/pressed/);
});

test('a timed sequence: motion, bloom, lightning, sounds that are heard, a spoken caption', async ({ page, server }, testInfo) => {
  await open(page, server);
  const run = await reaching(page, 'Canvas/RunButton', () => obj(page, 'Canvas/RunButton').click());
  await expect(obj(page, 'Canvas/Panel')).toBeVisible();
  await expect(obj(page, 'Canvas/Lamp')).toHaveAttribute('data-anim', 'Glow');
  await expect(obj(page, 'Canvas/Lamp')).toHaveAttribute('data-motion', 'blink');
  await expect(page.locator('#stage')).toHaveClass(/bloom/);
  await expect(obj(page, 'Canvas/Status')).toHaveText('charging');
  await expect.poll(async () => (await started(page)).map(s => `${s.clip}:${s.sound}`)).toContain('Charge:chirp');
  const charge = (await started(page)).find(s => s.clip === 'Charge');
  expect(charge.volume).toBeCloseTo(0.6, 5);
  await expect.poll(() => level(page), { message: 'signal on the analyser' }).toBeGreaterThan(0.01);
  await expect(page.locator('#now-playing')).toContainText('Charge');

  // One second in: the spoken line, the red panel and the bolts in their colours.
  await expect.poll(async () => (await started(page)).map(s => `${s.clip}:${s.sound}`)).toContain('Voice:speech');
  await expect(page.locator('#caption')).toHaveText('Power up complete');
  await expect(obj(page, 'Canvas/Bolt').locator('polyline.bolt').first()).toHaveAttribute('stroke', 'rgba(77, 153, 255, 1)');
  await expect(obj(page, 'Canvas/Panel').locator('.shape')).toHaveCSS('background-color', 'rgb(242, 48, 48)');
  await page.screenshot({ path: testInfo.outputPath('charging.png') });
  await expect.poll(async () => (await started(page)).find(s => s.clip === 'Voice')?.error ?? 'ok').toBe('ok');

  // Four seconds in: it ends.
  await waitGame(page, run + 4);
  await expect(obj(page, 'Canvas/Status')).toHaveText('done');
  await expect(obj(page, 'Canvas/Panel')).toBeHidden();
  await expect(obj(page, 'Canvas/Bolt')).toBeHidden();
  await expect(page.locator('#stage')).not.toHaveClass(/bloom/);
  await expect(obj(page, 'Canvas/Lamp')).toHaveAttribute('data-anim', 'Default');
});

// The late page joins at the game time of its snapshot, however long its load took: what
// it shows is checked against that time. It is to join while the three-second charging
// sound still sounds, so a page whose load outlasted the sound (a starved machine) is
// closed and the sequence is run again for another.
test('a page that joins in the middle of the sequence shows it as it is', async ({ page, server, browser }) => {
  test.setTimeout(90_000);
  await open(page, server);
  await obj(page, 'Canvas/ShowButton').click();
  await obj(page, 'Canvas/PunchButton').click();

  let late = null, run = 0;
  for (let attempt = 0; attempt < 4 && !late; attempt++) {
    if (attempt > 0) await waitGame(page, run + 4);  // the sequence before has ended
    const candidate = await browser.newPage();
    run = await reaching(page, 'Canvas/RunButton', () => obj(page, 'Canvas/RunButton').click());
    await expect(obj(page, 'Canvas/Bolt')).toBeVisible();  // 1 s in
    await open(candidate, server);
    const joined = (await candidate.evaluate(() => window.toysim.snapshotTimes[0])) - run;
    expect(joined, 'the late page joined after the bolt').toBeGreaterThanOrEqual(1);
    // The sound started with the click's up, a frame after its down.
    const charge = await candidate.evaluate(() => window.toysim.audio.started.find(s => s.clip === 'Charge'));
    if (joined < 2.9) {
      expect(charge, `the late page, ${joined.toFixed(2)} s in, plays the sound that is still sounding`).toBeTruthy();
      expect(charge.offset).toBeGreaterThan(joined - 0.1);
      expect(charge.offset).toBeLessThanOrEqual(joined);
      late = candidate;
    } else {
      if (joined > 3.1) expect(charge, `the late page, ${joined.toFixed(2)} s in, plays no sound that has ended`).toBeUndefined();
      await candidate.close();
    }
  }
  expect(late, 'a late page joined while the charging sound sounded, in one of four sequences').toBeTruthy();
  await expect(obj(late, 'Canvas/Panel')).toBeVisible();
  await expect(obj(late, 'Canvas/PunchButton')).toBeVisible();
  await expect(obj(late, 'Canvas/Counter')).toHaveText('x 1');
  await expect(obj(late, 'Canvas/Status')).toHaveText('charging');
  await expect(obj(late, 'Canvas/Lamp')).toHaveAttribute('data-anim', 'Glow');
  await expect(late.locator('#stage')).toHaveClass(/bloom/);
  await expect(obj(late, 'Canvas/Panel').locator('.shape')).toHaveCSS('background-color', 'rgb(242, 48, 48)');
  await expect(obj(late, 'Canvas/Bolt').locator('polyline.bolt').first()).toHaveAttribute('stroke', 'rgba(77, 153, 255, 1)');
  // Its timeline starts with what happened before it joined.
  await expect(late.locator('#tab-timeline tbody')).toContainText('Canvas/Counter');

  // Reconnecting the stream (a dropped connection) gives the same picture.
  await page.evaluate(() => window.toysim.connect());
  await page.waitForFunction(() => window.toysim.snapshots >= 2);
  await expect(obj(page, 'Canvas/Status')).toHaveText(/charging|done/);
  await waitGame(late, run + 4);
  await expect(obj(late, 'Canvas/Status')).toHaveText('done');
  await expect(obj(page, 'Canvas/Status')).toHaveText('done');
  await expect(obj(late, 'Canvas/Panel')).toBeHidden();
  await late.close();
});

test('the advertisement overlay closes and reports it', async ({ page, server }, testInfo) => {
  await open(page, server);
  await obj(page, 'Canvas/AdButton').click();
  await expect(page.locator('#ad')).toBeVisible({ timeout: 5000 });
  await expect(page.locator('#ad .ad-unit')).toContainText('stage-unit');
  await page.screenshot({ path: testInfo.outputPath('advertisement.png') });
  await page.locator('#ad .ad-close').click();
  await expect(page.locator('#ad')).toBeHidden();
  await expect(obj(page, 'Canvas/Status')).toHaveText('ad closed');
});

test('a disabled button looks it and does nothing; a sprite swap shows the new stand-in', async ({ page, server }) => {
  await open(page, server);
  await obj(page, 'Canvas/ToggleButton').click();
  await expect(obj(page, 'Canvas/ShowButton')).toHaveClass(/button-off/);
  // A person can still press it; the engine ignores the click.
  await obj(page, 'Canvas/ShowButton').click({ force: true });
  await expect.poll(() => page.evaluate(() => window.toysim.inputs.filter(i => i.target === 'Canvas/ShowButton').length)).toBe(2);
  await waitGame(page, await page.evaluate(() => window.toysim.inputs.at(-1).t + 0.2));
  await expect(obj(page, 'Canvas/PunchButton')).toBeHidden();
  await obj(page, 'Canvas/ToggleButton').click();
  await expect(obj(page, 'Canvas/ShowButton')).not.toHaveClass(/button-off/);

  const lamp = obj(page, 'Canvas/Lamp').locator('> .motion > .face');
  await expect(lamp).toHaveAttribute('data-shape', 'circle');
  await obj(page, 'Canvas/SwapButton').click();
  await expect(lamp).toHaveAttribute('data-sprite', 'LampOn');
  await expect(lamp).toHaveAttribute('data-shape', 'star');
});

test('a touch that loads another scene redraws the page for it', async ({ page, server }, testInfo) => {
  await open(page, server);
  await obj(page, 'Canvas/GoButton').click();
  await expect(page.locator('#scene-name')).toHaveText('Elements');
  await expect(obj(page, 'Canvas/ToneButton')).toBeVisible();
  await expect(obj(page, 'Canvas/Counter')).toHaveCount(0);
  await page.screenshot({ path: testInfo.outputPath('elements.png') });
});
