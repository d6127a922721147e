// Quit on toysim serve: the application session that every tab shares ends, each tab
// shows the closed screen, "Start again" opens a fresh session that the tabs join, and
// the server goes on (only --exit-on-quit ends it).
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startServer, binaries, root, waitGame } from './server.js';

const sceneDir = path.join(root, 'scenes');

async function joined(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.toysim?.snapshots > 0 && window.toysim.model);
}

// The menu's advertisement is up 2 s of game time after the start; it is closed as a
// person would.
async function closeAd(page) {
  await waitGame(page, 2);
  const ad = page.locator('#ad');
  if (await ad.isVisible()) {
    await page.locator('#ad .ad-close').click();
    await expect(ad).toBeHidden();
  }
}

test('a quit closes the session in every tab and Start again opens a fresh one', async ({ browser }, testInfo) => {
  const server = await startServer({ binary: binaries.toysim, start: 'Menu', scenesDir: sceneDir });
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  try {
    const [a, b] = [await context.newPage(), await context.newPage()];
    await joined(a, server.url);
    await joined(b, server.url);
    await closeAd(a);
    await a.locator('.obj[data-path="Canvas/QuitButton"]').click();
    for (const p of [a, b]) {
      await expect(p.locator('#quit')).toBeVisible();
      await expect(p.locator('#start-again')).toBeVisible();
    }
    await a.screenshot({ path: testInfo.outputPath('closed.png') });
    // The server is still there: its page and API answer.
    expect((await a.request.get(`${server.url}api/build`)).status()).toBe(200);

    await a.locator('#start-again').click();
    for (const p of [a, b]) {
      // The other tab loses its stream of the ended session and joins the new one.
      await expect(p.locator('#quit')).toBeHidden({ timeout: 10_000 });
      await expect(p.locator('#scene-name')).toHaveText('Menu');
    }
    // A fresh engine: game time starts again, and the new session takes touches.
    await expect.poll(() => a.evaluate(() => window.toysim.model.quit)).toBe(false);
    expect(await a.evaluate(() => window.toysim.snapshots)).toBeGreaterThan(1);
    await a.screenshot({ path: testInfo.outputPath('started-again.png') });
    const accepted = await a.request.post(`${server.url}api/touch`, { data: { kind: 'click', path: 'Canvas/QuitButton' } });
    expect(accepted.status()).toBe(202);
    await expect(b.locator('#quit')).toBeVisible();
  } finally {
    await context.close();
    expect((await server.stop()).code).toBe(0);
  }
});

test('with --exit-on-quit the server ends when the application quits', async ({ page }) => {
  const server = await startServer({ binary: binaries.toysim, start: 'Menu', scenesDir: sceneDir, extra: ['--exit-on-quit'] });
  try {
    await joined(page, server.url);
    await closeAd(page);
    await page.locator('.obj[data-path="Canvas/QuitButton"]').click();
    await expect(page.locator('#quit')).toBeVisible();
    await expect.poll(() => server.proc.exitCode, { timeout: 10_000 }).toBe(0);
    expect(server.output()).toMatch(/the application quit/);
  } finally {
    await server.stop();
  }
});
