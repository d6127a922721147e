// The page on toysim itself, against a scene of engine elements only: synthesized and
// spoken clips with their volume and pitch, stopping, every stand-in motion, particles,
// a disabled button, a slider, and touch input at a phone's size.
import { test as base, startServer, binaries, open, obj, expect, waitGame, reaching } from './server.js';

const test = base.extend({
  server: async ({}, use, testInfo) => {
    const s = await startServer({ binary: binaries.toysim, start: 'Elements', record: testInfo.outputPath('session.play') });
    await use(s);
    expect((await s.stop()).code).toBe(0);
  },
});

const started = page => page.evaluate(() => window.toysim.audio.started.map(s => ({ ...s })));
const voices = page => page.evaluate(() => window.toysim.audio.playing().map(p => p.clip));
const level = page => page.evaluate(() => window.toysim.audio.level());

test('tone, chirp, noise and a spoken line are heard with their volume and pitch', async ({ page, server }, testInfo) => {
  await open(page, server);
  await obj(page, 'Canvas/ToneButton').click();
  await expect.poll(async () => (await started(page)).map(s => s.clip)).toContain('Beep');
  const beep = (await started(page)).find(s => s.clip === 'Beep');
  expect(beep).toMatchObject({ sound: 'tone', loop: false });
  expect(beep.volume).toBeCloseTo(0.7, 5);
  expect(beep.pitch).toBeCloseTo(1.5, 5);
  await expect.poll(() => level(page)).toBeGreaterThan(0.01);
  await expect(obj(page, 'Canvas/Gem')).toHaveAttribute('data-motion', 'pulse');
  // A colour flash shows only while a state with one plays.
  const flash = obj(page, 'Canvas/Gem').locator('.tint-flash');
  await expect(flash).toBeHidden();

  await obj(page, 'Canvas/ChirpButton').click();
  await expect.poll(async () => (await started(page)).map(s => `${s.clip}:${s.sound}`)).toContain('Sweep:chirp');
  await expect(obj(page, 'Canvas/Gem')).toHaveAttribute('data-motion', 'rotate');
  await expect.poll(() => page.locator('.obj[data-path="Canvas/Sparks"] .particle').count()).toBeGreaterThan(0);
  await expect(page.locator('.obj[data-path="Canvas/Sparks"] .particle').first()).toHaveCSS('background-color', 'rgb(255, 217, 102)');

  const noise = await reaching(page, 'Canvas/NoiseButton', () => obj(page, 'Canvas/NoiseButton').click());
  await expect.poll(() => voices(page)).toContain('Hiss');
  expect((await started(page)).find(s => s.clip === 'Hiss')).toMatchObject({ sound: 'noise', loop: true });
  await expect(obj(page, 'Canvas/Gem')).toHaveAttribute('data-motion', 'blink');
  await expect(flash).toBeVisible();
  await expect(flash).toHaveCSS('background-color', 'rgb(255, 230, 77)');
  await expect(page.locator('#now-playing')).toContainText('Hiss');
  await waitGame(page, noise + 2.3);  // longer than the clip: a loop goes on
  expect(await voices(page)).toContain('Hiss');

  await obj(page, 'Canvas/SpeakButton').click();
  await expect.poll(async () => (await started(page)).map(s => `${s.clip}:${s.sound}`)).toContain('Hello:speech');
  await expect(page.locator('#caption')).toHaveText('Hello from the elements scene');
  await expect(obj(page, 'Canvas/Gem')).toHaveAttribute('data-motion', 'move');
  await expect(flash).toBeHidden();
  await page.screenshot({ path: testInfo.outputPath('elements.png') });
  await expect.poll(async () => (await started(page)).find(s => s.clip === 'Hello')?.error ?? 'ok').toBe('ok');

  // Stop ends the loop and the particles; the fade holds where it ends.
  await obj(page, 'Canvas/StopButton').click();
  await expect.poll(() => voices(page)).not.toContain('Hiss');
  await expect(obj(page, 'Canvas/Sparks')).toHaveAttribute('data-particles', 'off');
  await expect(obj(page, 'Canvas/Gem')).toHaveAttribute('data-motion', 'fade');
  await expect.poll(() => level(page), { timeout: 10000 }).toBeLessThan(0.001);
  await expect.poll(() => obj(page, 'Canvas/Gem').locator('> .motion').evaluate(el => +getComputedStyle(el).opacity)).toBeCloseTo(0.2, 1);
});

test('a disabled button shows it and starts nothing; a slider follows a drag', async ({ page, server }) => {
  await open(page, server);
  const disabled = obj(page, 'Canvas/Disabled');
  await expect(disabled).toHaveClass(/button-off/);
  const pressed = await reaching(page, 'Canvas/Disabled', () => disabled.click({ force: true }));
  await waitGame(page, pressed + 0.3);
  await expect(obj(page, 'Canvas/Gem')).not.toHaveAttribute('data-motion', 'rotate');

  const slider = obj(page, 'Canvas/Volume');
  await expect(slider).toHaveAttribute('data-value', '0.25');
  const box = await slider.boundingBox();
  await page.mouse.move(box.x + box.width * 0.1, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 5 });
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  // minValue 0, maxValue 2: three quarters of the way is 1.5.
  await expect.poll(async () => +(await slider.getAttribute('data-value'))).toBeCloseTo(1.5, 1);
  const slides = await page.evaluate(() => window.toysim.effects.filter(e => e.kind === 'slider').length);
  expect(slides).toBeGreaterThan(1);
});

test.describe('on a phone', () => {
  test.use({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });

  test('the scene fills the upright screen and answers taps', async ({ page, server }, testInfo) => {
    await open(page, server);
    const phone = await page.locator('#phone').boundingBox();
    expect(phone.width).toBeGreaterThan(385);  // a taller screen than 16:9: the width decides
    expect(Math.abs(phone.width / phone.height - 1080 / 1920)).toBeLessThan(0.01);
    await expect(page.locator('#app')).toHaveClass(/collapsed/);  // the panel starts folded away
    await obj(page, 'Canvas/ToneButton').tap();
    await expect.poll(async () => (await started(page)).map(s => s.clip)).toContain('Beep');
    await page.screenshot({ path: testInfo.outputPath('phone.png') });
    await page.locator('#panel-toggle').tap();
    await expect(page.locator('#tab-timeline')).toBeVisible();
    await expect(page.locator('#tab-timeline tbody')).toContainText('sound.play');
  });
});

test('on a desktop the upright phone is centred, with the side panel beside it', async ({ page, server }, testInfo) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await open(page, server);
  const area = await page.locator('#phone-area').boundingBox();
  const phone = await page.locator('#phone').boundingBox();
  expect(Math.abs((phone.x - area.x) - (area.x + area.width - phone.x - phone.width))).toBeLessThan(4);
  expect(phone.height).toBeGreaterThan(phone.width);
  await page.locator('#panel-toggle').click();
  await expect(page.locator('#tab-timeline')).toBeHidden();
  await page.locator('#panel-toggle').click();
  await page.locator('[data-tab=log]').click();
  await expect(page.locator('#tab-log')).toBeVisible();
  await page.locator('[data-tab=picture]').click();
  await expect.poll(() => page.locator('#tab-picture img').evaluate(img => img.complete && img.naturalWidth)).toBeGreaterThan(300);
  await page.screenshot({ path: testInfo.outputPath('desktop.png') });
});
