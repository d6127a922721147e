// A phone held sideways: the stage takes the whole height, the side panel starts closed
// and opens as a drawer over the side, every control outside the stage is at least 44 CSS
// px, and the log reads (its message column keeps its room; Thai lines have the site's
// own Thai face).
import { test, expect, openSite } from './site.js';

test.use({ viewport: { width: 844, height: 390 } });

const box = (page, sel) => page.locator(sel).evaluate(el => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });

test('landscape: the stage uses the full height and the panel starts closed', async ({ page, site }, testInfo) => {
  await openSite(page, site);
  const phone = await box(page, '#phone');
  expect(phone.h, 'the stage is as tall as the screen').toBeGreaterThanOrEqual(389);
  expect(await page.locator('#app').evaluate(el => el.classList.contains('collapsed')), 'the panel starts closed').toBe(true);
  await page.screenshot({ path: testInfo.outputPath('landscape-closed.png') });

  await page.locator('#panel-toggle').tap();
  await expect(page.locator('#panel-body')).toBeVisible();
  expect((await box(page, '#phone')).h, 'the open drawer leaves the stage as it was').toBeGreaterThanOrEqual(389);
  for (const sel of ['#panel-toggle', '#panel nav button']) {
    for (const r of await page.locator(sel).evaluateAll(els => els.map(el => { const b = el.getBoundingClientRect(); return [b.width, b.height]; })))
      expect(Math.min(...r), `${sel} is at least 44 px`).toBeGreaterThanOrEqual(44);
  }
  // The log: a Thai line as the scenes log them, its message column wide enough to read.
  await page.locator('#panel nav button[data-tab="log"]').tap();
  await page.evaluate(() => window.toysim.panel.effect({ seq: 0, t: window.toysim.now(), frame: 0, kind: 'log.warn', target: 'Canvas/CharacterPanel/CharacterTorvane',
    payload: { level: 'warn', message: 'ไม่พบวัตถุที่ต้องการ กรุณาตรวจสอบฉาก' } }));
  const message = page.locator('#tab-log tbody tr:last-child td:last-child');
  await expect(message).toContainText('ไม่พบ');
  expect((await message.boundingBox()).width, 'the message column').toBeGreaterThanOrEqual(150);
  const thai = await page.evaluate(async () => {
    const faces = await document.fonts.load('14px "toysim Thai"', 'ไม่พบ');
    return { faces: faces.length, shipped: (await fetch('fonts/Loma.woff')).ok };
  });
  expect(thai).toEqual({ faces: 1, shipped: true });
  await page.screenshot({ path: testInfo.outputPath('landscape-log.png') });
});

test('the advertisement\'s close button is at least 44 px', async ({ page, site }) => {
  await openSite(page, site);
  const b = await page.locator('#ad .ad-close').evaluate(el => { el.closest('#ad').hidden = false; const r = el.getBoundingClientRect(); el.closest('#ad').hidden = true; return [r.width, r.height]; });
  expect(Math.min(...b)).toBeGreaterThanOrEqual(44);
});
