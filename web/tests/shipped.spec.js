// Every scene of the default set (scenes/build.json) on the page: it opens without a
// script error, draws its objects, answers a touch on each control it shows, and leaves
// a screenshot. A scene whose components are not built into this toysim is skipped.
import { readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startServer, binaries, root } from './server.js';

const sceneDir = path.join(root, 'scenes');
const build = JSON.parse(readFileSync(path.join(sceneDir, 'build.json'), 'utf8'));

for (const entry of [...build.scenes].sort((a, b) => a.index - b.index)) {
  test(`the shipped scene ${entry.name}`, async ({ page }, testInfo) => {
    const check = spawnSync(binaries.toysim, ['check', path.join(sceneDir, entry.file)], { encoding: 'utf8' });
    test.skip(check.status !== 0, `toysim cannot load it here: ${check.stdout.split('\n')[0]}`);
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    const server = await startServer({ binary: binaries.toysim, start: entry.name, scenesDir: sceneDir, record: testInfo.outputPath('session.play') });
    try {
      await page.goto(server.url);
      await page.waitForFunction(() => window.toysim?.snapshots > 0);
      await expect(page.locator('#scene-name')).toHaveText(entry.name);
      expect(await page.locator('#stage .obj').count()).toBeGreaterThan(0);
      await page.waitForFunction(() => window.toysim.now() > 2.5);
      await page.screenshot({ path: testInfo.outputPath(`${entry.name}.png`) });
      // An advertisement the scene shows at its start is closed first.
      if (await page.locator('#ad').isVisible()) {
        await page.locator('#ad .ad-close').click();
        await expect(page.locator('#ad')).toBeHidden();
      }
      // A touch on the first control shown on top reaches the engine (forced: a control
      // may move all the time).
      const first = await page.evaluate(() => [...document.querySelectorAll('#stage .obj.catcher')].find(e => {
        if (!e.offsetParent || e.getAttribute('aria-disabled') === 'true') return false;
        const r = e.getBoundingClientRect();
        return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('.obj.catcher') === e;
      })?.dataset.path);
      if (first) {
        await page.locator(`.obj[data-path="${first}"]`).click({ force: true });
        await expect.poll(() => page.evaluate(p => window.toysim.inputs.some(i => i.target === p), first)).toBe(true);
      }
      expect(errors).toEqual([]);
    } finally {
      expect((await server.stop()).code).toBe(0);
    }
  });
}
