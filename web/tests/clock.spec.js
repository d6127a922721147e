// The page's clock on toysim serve is the engine's: the time of the latest frame the page
// applied, never an estimate past it. Checked on the menu (its manager sets the frame rate
// to 120 at the start, and its advertisement comes up) with the stream and the page slowed
// down, and with the server stopped for a moment: each reading of the page's clock is at
// most the engine's time read just after it.
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startServer, binaries, root, open, gameTime, waitGame } from './server.js';

test('the page\'s clock never runs ahead of the engine: a slow stream, an advertisement, a pause', async ({ page }) => {
  const server = await startServer({ binary: binaries.toysim, start: 'Menu', scenesDir: path.join(root, 'scenes') });
  const engineTime = async () => (await (await fetch(`${server.url}api/state`)).json()).time;
  const readings = [];  // {what, page, engine}
  const read = async (what, n = 8) => {
    for (let i = 0; i < n; i++) {
      const p = await gameTime(page);
      readings.push({ what, page: p, engine: await engineTime() });
    }
  };
  const cdp = await page.context().newCDPSession(page);
  try {
    // A slow stream (latency and little bandwidth) to a page that is slow itself.
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150, downloadThroughput: 48 * 1024, uploadThroughput: -1 });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await open(page, server);
    await read('after the frame rate went to 120');

    await waitGame(page, 2);
    await expect(page.locator('#ad')).toBeVisible();
    await read('with the advertisement up');
    await page.locator('#ad .ad-close').click();
    await expect(page.locator('#ad')).toBeHidden();
    await read('after the advertisement');

    // The server stops for a second: no frame runs, and the page's clock stands still.
    server.proc.kill('SIGSTOP');
    const stopped = [];
    try {
      for (let i = 0; i < 10; i++) {
        stopped.push(await gameTime(page));
        await new Promise(resolve => setTimeout(resolve, 100));
      }
    } finally {
      server.proc.kill('SIGCONT');
    }
    const resumed = await engineTime();
    for (const p of stopped) readings.push({ what: 'while the server was stopped', page: p, engine: resumed });
    await read('after the pause');

    // Back to full speed, the clock follows the engine on.
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    const later = await engineTime();
    await waitGame(page, later);
    await read('at full speed');

    const ahead = readings.filter(r => r.page > r.engine + 1e-9).map(r => `${r.what}: page ${r.page.toFixed(3)} s, engine ${r.engine.toFixed(3)} s`);
    expect(ahead, 'the page\'s clock is never ahead of the engine').toEqual([]);
  } finally {
    server.proc.kill('SIGCONT');
    expect((await server.stop()).code).toBe(0);
  }
});
