// The side panel on a phone: the drawer opens at its newest row, and the picture tab
// shows the current scene's lanes fitted to the column, drawn again only when the
// session changed.
import { test, open, obj, expect } from './server.js';

test.use({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });

const atEnd = page => page.locator('#tab-timeline').evaluate(b => b.scrollHeight > b.clientHeight && b.scrollTop + b.clientHeight >= b.scrollHeight - 2);

test('the drawer opens at the newest row; the picture is the current scene, fitted, fetched when something happened', async ({ page, server }, testInfo) => {
  await open(page, server);
  await expect(page.locator('#app')).toHaveClass(/collapsed/);
  await obj(page, 'Canvas/ShowButton').tap();
  for (let i = 0; i < 12; i++) await obj(page, 'Canvas/PunchButton').tap();
  await expect.poll(() => page.evaluate(() => window.toysim.inputs.length)).toBeGreaterThanOrEqual(26);

  await page.locator('#panel-toggle').tap();
  await expect(page.locator('#tab-timeline')).toBeVisible();
  await expect.poll(() => atEnd(page)).toBe(true);
  // Back and forth between tabs, still at the newest row.
  await page.locator('[data-tab=log]').tap();
  await page.locator('[data-tab=timeline]').tap();
  await expect.poll(() => atEnd(page)).toBe(true);
  await page.screenshot({ path: testInfo.outputPath('drawer.png') });

  // Another scene: the picture shows its lanes only.
  await page.locator('#panel-toggle').tap();
  await obj(page, 'Canvas/GoButton').tap();
  await expect(page.locator('#scene-name')).toHaveText('Elements');
  const fetched = [];
  page.on('request', r => { if (r.url().includes('/api/timeline.svg')) fetched.push(r.url()); });
  await page.locator('#panel-toggle').tap();
  await page.locator('[data-tab=picture]').tap();
  const img = page.locator('#tab-picture img');
  await expect.poll(() => img.evaluate(i => i.complete && i.naturalWidth)).toBeGreaterThan(0);
  const column = await page.locator('#tab-picture').boundingBox();
  const shown = await img.boundingBox();
  expect(shown.width).toBeLessThanOrEqual(column.width);
  expect(fetched.length).toBe(1);
  const svg = await (await page.request.get(fetched[0])).text();
  const width = +/<svg[^>]* width="([\d.]+)"/.exec(svg)[1];
  expect(width).toBeLessThanOrEqual(column.width);
  expect(svg).toContain('>toysim serve: Elements so far<');
  expect(svg).not.toContain('PunchButton');
  await page.screenshot({ path: testInfo.outputPath('picture.png') });

  // Nothing new: asked again (as its timer does), the picture is not fetched again.
  for (let i = 0; i < 3; i++) await page.evaluate(() => window.toysim.panel.refreshPicture());
  expect(fetched.length).toBe(1);
  await page.request.post(`${server.url}api/touch`, { data: { kind: 'click', path: 'Canvas/ToneButton' } });
  await expect.poll(() => page.evaluate(() => window.toysim.inputs.length)).toBeGreaterThanOrEqual(29);
  await page.evaluate(() => window.toysim.panel.refreshPicture());
  expect(fetched.length).toBe(2);
  const again = await (await page.request.get(fetched[1])).text();
  expect(again).toContain('>Canvas/ToneButton/Beep<');
  expect(again).not.toContain('PunchButton');
});

// A closed drawer's rows are made when the page is idle, in the order they came; past 800
// waiting they are made at once, and the drawer keeps its newest 400.
test('a closed drawer makes its rows later, in order, with at most 800 waiting', async ({ page, server }) => {
  await open(page, server);
  await expect(page.locator('#app')).toHaveClass(/collapsed/);
  const waiting = await page.evaluate(() => {
    const panel = window.toysim.panel;
    const most = [];
    for (let i = 0; i < 1000; i++) {
      panel.input({ t: i / 100, target: `Canvas/Pad${i}`, input: 'click' });
      most.push(panel.waiting.length);
    }
    panel.effect({ seq: 1, t: 10, target: 'Canvas/Last', kind: 'anim.play', payload: { state: 'Glow' } });
    panel.fold(2, 10.5);
    return Math.max(...most);
  });
  expect(waiting).toBeLessThanOrEqual(800);
  await page.locator('#panel-toggle').tap();
  const rows = page.locator('#tab-timeline tbody tr');
  await expect(rows).toHaveCount(400);
  await expect(rows.last()).toContainText('Canvas/Last');
  await expect(rows.last()).toContainText('×3');
  await expect(rows.nth(398)).toContainText('Canvas/Pad999');
});
